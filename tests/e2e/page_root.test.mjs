// The page root of index.html through the loopback host with the program's
// back end: every window gets the view of its label, and the two indicator
// windows draw their orb, follow the dictation status and the events the back
// end sends, and the start-up indicator is hidden once its page is up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LoopbackSession, until } from './loopback_session.mjs';

let session;

// The page that stands for the rest of the program: it sets the stand-in
// dictation status and makes the back end send events.
const CONTROL = 'main';
const control = (command, args) => session.call(CONTROL, command, args);

// What the pages of `label` called, asked from that page itself: the call
// log answer comes after everything the page sent before it.
const callsFrom = (label) => session.call(label, 'e2e_call_log', { label });
const countOf = (calls, command) => calls.filter((name) => name === command).length;

const windowState = (label) => control('e2e_window_state', { label });
const setVoiceStatus = (flags) =>
  control('e2e_set_voice_status', { starting: false, recording: false, transcribing: false, ...flags });
const sendIndicatorEvent = (payload) =>
  control('e2e_send_event', { event: 'voice-capture-indicator-state', payload: JSON.stringify(payload) });

const orbClass = (page) => page.locator('.vn-capture-orb').getAttribute('class');
const indicatorClasses = (page) => page.evaluate(() =>
  [document.documentElement, document.body].map((element) => element.classList.contains('capture-indicator-window')));

before(async () => {
  session = await LoopbackSession.start();
  const { page } = await session.open(CONTROL);
  // The placeholder pages show only the label; this test needs the pages of ui/.
  const shown = await until(() => page.evaluate(() =>
    (document.querySelector('main.vn-placeholder') && 'placeholder') || (document.querySelector('[data-view]') && 'pages')),
  'the main window to show a page');
  assert.equal(shown, 'pages',
    'the program was built with the placeholder pages, not the pages of ui/: run scripts/setup so that ui/ has its '
    + 'packages, then configure and build again (or point VELUTRIN_PAGES_DIR at a build of ui/)');
});

after(async () => {
  await session?.stop();
});

test('the launcher bridge renders nothing and only reads the settings', async () => {
  const { page, errors } = await session.open('launcher_bridge', { clock: true });
  // Its page shows nothing to wait for: let page time pass until the root's
  // two settings reads (language and theme) have reached the back end.
  await until(async () => {
    await page.clock.runFor(20);
    return (await callsFrom('launcher_bridge')).length >= 2;
  }, 'the settings reads of the bridge page');
  await page.clock.runFor(5000);
  assert.deepEqual(await callsFrom('launcher_bridge'), ['get_app_config', 'get_app_config']);
  assert.equal(await page.evaluate(() => document.getElementById('app').childElementCount), 0);
  assert.deepEqual(errors, []);
});

test('the capture indicator draws the dictation status the back end reports, at once on its event', async () => {
  await setVoiceStatus({ recording: true });
  const { page, errors } = await session.open('capture_indicator', { clock: true });
  // Drawn before the first answer: the starting look.
  await page.locator('.vn-capture-page > .vn-capture-orb.vn-capture-orb--starting').waitFor();
  const layers = await page.locator('.vn-capture-orb > *').evaluateAll((nodes) => nodes.map((node) => node.className));
  assert.deepEqual(layers, ['vn-capture-orb__halo', 'vn-capture-orb__sheen', 'vn-capture-orb__core']);
  assert.equal(await page.locator('.vn-capture-orb__core > .vn-capture-orb__spinner').count(), 1);

  // One frame of page time runs the view's start: the query at mount.
  await page.clock.runFor(20);
  await until(async () => (await orbClass(page)) === 'vn-capture-orb', 'the recording look');
  assert.deepEqual(await indicatorClasses(page), [true, true]);
  assert.equal(countOf(await callsFrom('capture_indicator'), 'get_voice_status'), 1);

  // Page time stands still: a new status shows only when an event asks.
  await setVoiceStatus({ transcribing: true, recording: true });
  assert.equal(countOf(await callsFrom('capture_indicator'), 'get_voice_status'), 1);
  assert.equal(await orbClass(page), 'vn-capture-orb');

  // The payload is not read; any event means one query.
  const steps = [
    ['transcribing', { transcribing: true, recording: true }, 'vn-capture-orb vn-capture-orb--transcribing'],
    [{ unexpected: [1] }, { starting: true, recording: true }, 'vn-capture-orb vn-capture-orb--starting'],
    ['hidden', {}, 'vn-capture-orb'],
  ];
  let queries = 1;
  for (const [payload, flags, look] of steps) {
    await setVoiceStatus(flags);
    await sendIndicatorEvent(payload);
    queries += 1;
    await until(async () => (await orbClass(page)) === look, `${look} after the event ${JSON.stringify(payload)}`);
    assert.equal(countOf(await callsFrom('capture_indicator'), 'get_voice_status'), queries);
  }

  // Without events the page asks every 100 ms.
  await setVoiceStatus({ transcribing: true });
  await page.clock.runFor(100);
  await until(async () => (await orbClass(page)) === 'vn-capture-orb vn-capture-orb--transcribing', 'the polled status');
  assert.equal(countOf(await callsFrom('capture_indicator'), 'get_voice_status'), queries + 1);
  assert.deepEqual(errors, []);
});

test('the start-up indicator says once that it is up, and the back end hides its window', async () => {
  assert.equal((await windowState('startup_indicator')).visible, true, 'shown at the start of set-up');
  const { page, errors } = await session.open('startup_indicator', { clock: true });
  await page.locator('.vn-capture-page > .vn-capture-orb.vn-capture-orb--starting').waitFor();
  await page.clock.runFor(20);
  await until(async () => (await indicatorClasses(page)).every(Boolean), 'the indicator window classes');
  assert.equal(countOf(await callsFrom('startup_indicator'), 'startup_ui_ready'), 0);
  assert.equal((await windowState('startup_indicator')).visible, true);

  await page.clock.runFor(40);
  await until(async () => countOf(await callsFrom('startup_indicator'), 'startup_ui_ready') === 1, 'startup_ui_ready');
  assert.equal((await windowState('startup_indicator')).visible, false);

  await page.clock.runFor(5000);
  const calls = await callsFrom('startup_indicator');
  assert.deepEqual(calls.filter((name) => name !== 'get_app_config'), ['startup_ui_ready']);
  assert.equal(await orbClass(page), 'vn-capture-orb vn-capture-orb--starting');
  assert.deepEqual(errors, []);
});

// Last: once the onboarding page has been opened, this back end stops
// answering the control window's calls (under investigation), so the view
// table runs after the tests that need those calls.
test('each window of the program shows the view of its label; unknown labels get the editor', async () => {
  const table = [
    ['main', 'editor'],
    ['unlisted_label', 'editor'],
    ['settings', 'settings'],
    ['history', 'history'],
    ['onboarding', 'onboarding'],
    ['screenshot_editor', 'screenshot_editor'],
    ['screenshot_overlay', 'screenshot_overlay'],
  ];
  for (const [label, view] of table) {
    const { page, errors } = label === CONTROL ? { page: session.pages[CONTROL], errors: [] } : await session.open(label);
    // The overlay is a transparent page without the page surface, so the
    // view is found by its name alone.
    await page.locator(`[data-view="${view}"]`).first().waitFor();
    assert.equal(await page.locator('[data-view]').first().getAttribute('data-view'), view, label);
    assert.equal(await page.locator('.vn-capture-orb').count(), 0, `${label} draws no orb`);
    assert.deepEqual(await indicatorClasses(page), [false, false], label);
    assert.deepEqual(errors, [], label);
  }
  // The settings page holds the updates panel under its own sidebar entry.
  await session.pages.settings.locator('.vn-page[data-view="settings"] [data-tab="updates"]').click();
  await session.pages.settings.locator('.vn-page[data-view="settings"] [data-view="updates"]').waitFor();
});
