// The settings page's keyboard tabs against the running keyboard path on a
// simulated session: the engine's switches, shortcuts recorded from the
// session's keyboard, dictionary words, the engine's workbench and the hook
// health.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './loopback_session.mjs';
import { VK, runningPartsPage } from './settings_running_parts.mjs';

const { at, control, desktop, callsOf, tabShown, applied, typeKeys, openTab, switchOf, chipsOf, shot, record, key } = runningPartsPage();

test('the auto-switch switch turned off stops the running engine; on again, it switches', async () => {
  assert.equal(await typeKeys('ghbdtn '), 'привет ', 'the engine switches before anything changes');
  const row = switchOf('auto_layout_switch_enabled');
  const accidental = switchOf('accidental_shift_correction_enabled');
  // Both off: the hook stops handing keys to the engine at all.
  await row.click();
  await accidental.click();
  await until(async () => (await desktop()).hook.engine_enabled === false, 'the hook told the engine is off');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'ghbdtn ', 'the engine still switched a word');
  await row.click();
  await accidental.click();
  await until(async () => (await desktop()).hook.engine_enabled === true, 'the hook told the engine is on');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
});

test('Alt+N recorded from the keyboard reaches the hook and the hotkeys, saved once', async () => {
  await openTab('keyboard');
  const before = await record('alt_n', [VK.control, VK.shift, VK.k]);
  const published = await until(async () => {
    const now = await desktop();
    return now.hook.alt_n_hotkey.vk === VK.k ? now.hook.alt_n_hotkey : null;
  }, 'the hook holding the new Alt+N');
  assert.deepEqual(published, { ctrl: true, alt: false, shift: true, win: false, vk: VK.k });
  assert.deepEqual(await chipsOf('alt_n'), ['Ctrl', 'Shift', 'K']);
  const saved = (await applied()).saved.general;
  assert.deepEqual([saved.alt_n_hotkey_ctrl, saved.alt_n_hotkey_shift, saved.alt_n_hotkey_alt, saved.alt_n_hotkey_vk], [true, true, false, VK.k]);
  // The result arrives by event, by polling and by the page's keys: taken once.
  assert.equal((await callsOf('set_app_config')) - before, 1);
  await shot('keyboard');
});

test('a chord already used by another slot is refused and nothing is saved', async () => {
  // Ctrl+Shift+K now belongs to Alt+N: recording it for Alt+Y is a clash.
  const before = await record('alt_y', [VK.control, VK.shift, VK.k]);
  await at.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').waitFor();
  assert.match(await at.page.locator('[data-hotkey="alt_y"] [data-hotkey-error]').textContent(), /already used/);
  assert.equal(await callsOf('set_app_config'), before);
  assert.equal((await applied()).hotkeys.alt_y.vk, 89, 'Alt+Y keeps its Y');
});

test('a key without a letter of its own, recorded from the keyboard, is stored with its key code', async () => {
  // The page's own key events give no code for the comma key; the back end's
  // capture does, and that is what must be stored and published.
  const before = await record('alt_y', [VK.control, VK.oemComma]);
  const published = await until(async () => {
    const now = await applied();
    return now.hotkeys.alt_y.vk === VK.oemComma ? now.hotkeys.alt_y : null;
  }, 'the published Alt+Y');
  assert.deepEqual(published, { ctrl: true, alt: false, shift: false, win: false, vk: VK.oemComma });
  assert.equal((await applied()).saved.general.alt_y_hotkey_vk, VK.oemComma);
  assert.equal((await callsOf('set_app_config')) - before, 1);
  assert.equal((await chipsOf('alt_y')).length, 2, 'Ctrl and the key both shown');
});

// The Russian dictionary made unreadable under the running dictionaries: the
// edit is refused with its reason, and the words in the file are there once
// it reads again.
test('a dictionary that cannot be read refuses an added word, says why, and keeps its words', async () => {
  await openTab('dictionaries');
  await at.page.locator('[data-dict-lang]').selectOption('ru');
  await at.page.locator('[data-dict-word]').fill('кофе');
  await at.page.locator('[data-action="add-word"]').click();
  await at.page.locator('[data-dict-column="ru"]', { hasText: 'кофе' }).waitFor();
  await control('e2e_block_runtime_file', { file: 'dicts/ru_user.txt' });
  try {
    await at.page.locator('[data-dict-word]').fill('лес');
    await at.page.locator('[data-action="add-word"]').click();
    await at.page.locator('[data-dict-status="failed"]').waitFor();
    assert.equal(await at.page.locator('[data-dict-message]').innerText(),
      'Failed to add word: the dictionary file cannot be read, so nothing was changed and the words in it are kept');
    assert.match(await at.page.locator('[data-dict-detail]').innerText(), /ru_user\.txt/);
    assert.equal(await at.page.locator('[data-dict-word]').inputValue(), 'лес', 'the typed word was lost');
    // Read again (the window gains the focus): the Russian column names the file it cannot read.
    await at.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await at.page.locator('[data-dict-unreadable="ru"]', { hasText: 'ru_user.txt' }).waitFor();
    await shot('dictionary-unreadable');
  } finally {
    await control('e2e_unblock_runtime_file', { file: 'dicts/ru_user.txt' });
  }
  await at.page.locator('[data-action="add-word"]').click();
  await at.page.locator('[data-dict-column="ru"]', { hasText: 'лес' }).waitFor();
  assert.ok((await at.page.locator('[data-dict-column="ru"]').innerText()).includes('кофе'), 'a word of the file was lost');
  for (const word of ['лес', 'кофе']) {
    await at.page.locator('[data-dict-column="ru"] .vn-dict-word', { hasText: word }).getByRole('button').click();
    await until(async () => (await at.page.locator('[data-dict-column="ru"] .vn-dict-word', { hasText: word }).count()) === 0, `${word} removed`);
  }
});

test('a word added on the dictionaries tab is seen by the engine', async () => {
  await openTab('dictionaries');
  await at.page.locator('[data-dict-lang]').selectOption('en');
  await at.page.locator('[data-dict-word]').fill('ghbdtn');
  await at.page.locator('[data-action="add-word"]').click();
  await at.page.locator('[data-dict-column="en"]', { hasText: 'ghbdtn' }).waitFor();
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'ghbdtn ', 'a word of the user\'s dictionary was switched');
  await shot('dictionaries');
  // Removed again: the engine switches it once more.
  await at.page.locator('[data-dict-column="en"] .vn-dict-word', { hasText: 'ghbdtn' }).getByRole('button').click();
  await until(async () => (await at.page.locator('[data-dict-column="en"]', { hasText: 'ghbdtn' }).count()) === 0, 'the word gone from the list');
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
});

test('the engine workbench shows the running engine\'s state, trace and preview', async () => {
  assert.equal(await at.page.locator('[data-tab="tests"]').count(), 0, 'hidden while the debug log is off');
  await control('set_autoswitch_debug_logging', { enabled: true });
  await at.page.locator('[data-tab="tests"]').waitFor({ timeout: 5_000 });
  await openTab('tests');
  await at.page.locator('[data-recording-badge]').waitFor();
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('ghbdtn '), 'привет ');
  const diagnostics = await control('get_autoswitch_diagnostics');
  const panel = at.page.locator('[data-state-panel]');
  await panel.getByText(`${diagnostics.foreground_title} · ${diagnostics.foreground_process}`).waitFor();
  // The trace of the word just typed (written only while the debug log is
  // on) arrives in the session log.
  await until(async () => (await at.page.locator('[data-session-log]').textContent())
    .includes('[replace] from=ghbdtn to=привет ok=true lang=ru'), 'the switch in the session log');
  await at.page.locator('[data-preview-word]').fill(' ghbdtn ');
  await at.page.locator('[data-action="preview"]').click();
  await at.page.locator('[data-preview-result]', { hasText: 'привет' }).waitFor();
  await shot('tests');
  // Debug log off from the workbench: the tab goes and the trace stops.
  await at.page.locator('[data-action="debug-log"]').click();
  await until(async () => (await at.page.locator('[data-tab="tests"]').count()) === 0, 'the tests tab gone');
  assert.equal(await tabShown(), 'general');
  assert.equal((await control('get_autoswitch_diagnostics')).live_trace_enabled, false);
});

test('the health tab shows the running hooks and their real event counts', async () => {
  await at.page.locator('[data-health-pill="ok"]').waitFor();
  await openTab('health');
  await at.page.locator('[data-advanced] summary').click();
  const keyboardTile = at.page.locator('[data-hook-tile="Keyboard"]');
  await keyboardTile.waitFor();
  const typed = (await control('get_hook_status')).keyboard_event_count;
  await control('e2e_desktop_new_editor');
  assert.equal(await typeKeys('hello '), 'hello ');
  // Six keys down and up, so twelve events at least. The word's first key
  // asks the engine's worker about the new window; when the space comes
  // before that answer, the space waits behind the word and comes back as
  // the program's replay, which the hook counts as well. The page learns
  // the count by its next status read.
  const count = (await control('get_hook_status')).keyboard_event_count;
  assert.ok(count - typed >= 12, `${count - typed} events for twelve key presses and releases`);
  await keyboardTile.getByText(`${count.toLocaleString('en-US')} events`).waitFor({ timeout: 8_000 });
  assert.equal(await at.page.locator('[data-hook-tile="Keyboard"].vn-hook-badge-ok').count(), 1);
  await at.page.locator('[data-action="reinstall"]').click();
  assert.ok(await at.page.locator('[data-action="reinstall"]').isDisabled(), 'the button takes a second press at once');
  await at.page.locator('[data-action="reinstall"]:not([disabled])').waitFor();
  await at.page.locator('[data-health-pill="ok"]').waitFor();
  await shot('health');
});

test('the keyboard check asks the running hook and dictation', async () => {
  const findings = async () => {
    await at.page.getByRole('button', { name: 'Check now' }).click();
    await at.page.locator('[data-findings]').waitFor();
    return at.page.locator('[data-finding]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-finding')));
  };
  assert.deepEqual(await findings(), ['ready', 'noConflicts']);
  // Dictation's chord held on the keyboard: the check says dictation is busy.
  await key(VK.control, true);
  await key(VK.shift, true);
  try {
    await until(async () => (await findings()).includes('voiceActive'), 'the held chord in the check');
  } finally {
    await key(VK.shift, false);
    await key(VK.control, false);
  }
  await until(async () => !(await findings()).includes('voiceActive'), 'the released chord in the check');
  assert.deepEqual(at.pageErrors, []);
});

