// The AI editor page in Chromium against a scripted host: processing and its
// failures, captured texts, the history card, paste and Escape, and the
// screenshots in both themes and the four languages.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { lookupText } from '../../../ui/src/runtime/texts';
import { cutTexts, overlap } from './cutTexts';
import { defaultScript, eventually, StandInHost, usePageBrowser, type Answer, type Script } from './standInHost';

const shots = process.env.UI_SCREENSHOT_DIR ?? join(tmpdir(), 'velutrin-ui-screenshots');
const browser = usePageBrowser();

beforeAll(() => {
  mkdirSync(shots, { recursive: true });
});

const entry = (id: string, action: string, actionIndex: number, languageIndex: number, text: string, minute = 0) => ({
  id,
  timestamp: `2026-12-17T08:${String(minute).padStart(2, '0')}:00Z`,
  action_index: actionIndex,
  action,
  language_index: languageIndex,
  language: ['Russian', 'English', 'Spanish', 'German'][languageIndex],
  text,
  preview: text.replace(/\s+/g, ' ').slice(0, 80),
});

const HISTORY = [
  entry('h1', 'Shorten', 3, 1, 'A shorter text.', 5),
  entry('h2', 'Spell check', 0, 0, 'Привет, мир!\nВторая строка.', 4),
  entry('h3', 'Custom', 0, 3, '<img src=x onerror="window.__pwned=1"> markup stays text', 3),
];

/** A settings record that the test (as "another window") can change meanwhile. */
function settingsHolder(actions: Record<string, unknown> = { editor_action_index: 0, language_index: 0 }, general: Record<string, unknown> = {}) {
  return { general: { ui_language: 'en', theme: 'light', ...general }, actions: { ...actions } } as Record<string, any>;
}

/** Answers the pending-text store from a queue, as the back end hands a text over once. */
function pendingQueue() {
  const queue: unknown[] = [];
  return { queue, answer: (): Answer => ({ value: queue.length > 0 ? queue.shift() : null }) };
}

function editorScript(
  config = settingsHolder(),
  extra: Script = {},
): { script: Script; pending: ReturnType<typeof pendingQueue>; failures: ReturnType<typeof pendingQueue>; config: Record<string, any> } {
  const pending = pendingQueue();
  const failures = pendingQueue();
  return {
    config,
    pending,
    failures,
    script: {
      ...defaultScript(),
      get_app_config: () => ({ value: structuredClone(config) }),
      set_app_config: ({ newConfig }) => {
        Object.assign(config, structuredClone(newConfig));
        return { value: null };
      },
      get_editor_history: { value: HISTORY },
      take_pending_editor_text: pending.answer,
      take_pending_editor_failure: failures.answer,
      process_editor_text: ({ text }) => ({ value: `AI: ${String(text).trim()}` }),
      process_editor_custom_text: ({ text }) => ({ value: `Custom: ${String(text).trim()}` }),
      append_editor_history: { value: null },
      copy_text_to_clipboard: { value: null },
      login_with_velutrin_site: { value: null },
      open_settings_account: { value: null },
      open_app_window: { value: null },
      ...extra,
    },
  };
}

async function openEditor(setup = editorScript(), options: { dark?: boolean; label?: string } = {}) {
  const context = await browser.newContext({
    viewport: { width: 740, height: 540 },
    colorScheme: options.dark ? 'dark' : 'light',
    reducedMotion: 'reduce',
  });
  const host = await StandInHost.open(context, browser.url(), options.label ?? 'main', setup.script);
  await host.load();
  await host.page.locator('.vn-editor-page').waitFor();
  await eventually(() => host.callsOf('get_editor_history').length >= 1 && host.callsOf('take_pending_editor_text').length >= 1, 'the start reads');
  return { host, ...setup };
}

const statusOf = (host: StandInHost) => host.page.locator('.vn-editor-status').innerText();
const input = (host: StandInHost) => host.page.locator('.vn-editor-big-textarea');
const processCalls = (host: StandInHost) => [...host.callsOf('process_editor_text'), ...host.callsOf('process_editor_custom_text')];
const activeChips = (host: StandInHost) =>
  host.page.locator('.vn-editor-chip--active').evaluateAll((chips) => chips.map((chip) => chip.getAttribute('data-action')));

describe('processing', () => {
  it('a blank text calls nothing; Paste with blanks neither copies nor hides', async () => {
    const { host } = await openEditor();
    await input(host).fill('   \n ');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(async () => (await statusOf(host)) === 'Enter text before processing', 'statusEmpty');
    await host.page.locator('.vn-editor-chip[data-action="3"]').click();
    await eventually(async () => host.callsOf('set_app_config').length === 1, 'the chip stores its action');
    await host.page.locator('.vn-editor-utility-btn').first().click();
    await eventually(async () => (await statusOf(host)) === 'Nothing to paste', 'statusNothingPaste');
    expect(processCalls(host)).toEqual([]);
    expect(host.callsOf('copy_text_to_clipboard')).toEqual([]);
    expect(host.callsOf('hide_app_window')).toEqual([]);
  });

  it('an instruction sends the custom call, no chip is active, and the history records the action and the trimmed result', async () => {
    const { host, config } = await openEditor(editorScript(settingsHolder({ editor_action_index: 2, language_index: 1 })));
    await eventually(async () => JSON.stringify(await activeChips(host)) === '["2"]', 'stored action shown active');
    await input(host).fill('  some text ');
    await host.page.locator('.vn-editor-instruction').fill('  make it formal  ');
    expect(await activeChips(host)).toEqual([]);
    // Another window changes a setting after the page read the record.
    config.general.theme = 'dark';
    config.clipboard = { history_limit: 7 };
    host.setAnswer('process_editor_custom_text', () => ({ value: '  Formal text.\n' }));
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.callsOf('append_editor_history').length === 1, 'history appended');
    expect(host.callsOf('process_editor_custom_text')[0].args).toEqual({ language: 'English', text: '  some text ', instruction: 'make it formal' });
    expect(host.callsOf('process_editor_text')).toEqual([]);
    expect(host.callsOf('append_editor_history')[0].args).toEqual({ actionIndex: 2, languageIndex: 1, text: 'Formal text.' });
    expect(await input(host).inputValue()).toBe('  Formal text.\n');
    expect(await statusOf(host)).toBe('Done');
    const written = host.callsOf('set_app_config').at(-1)!.args.newConfig as Record<string, any>;
    expect(written.general.theme).toBe('dark');
    expect(written.clipboard).toEqual({ history_limit: 7 });
    expect(written.actions).toEqual({ editor_action_index: 2, language_index: 1 });
    await eventually(() => host.callsOf('get_editor_history').length >= 2, 'history reloaded');
  });

  it('a chip stores its action first, then processes with it; a failed store does not process', async () => {
    const { host } = await openEditor();
    await input(host).fill('text');
    await host.page.locator('.vn-editor-instruction').fill('ignored by a chip');
    await host.page.locator('.vn-editor-chip[data-action="6"]').click();
    await eventually(() => host.callsOf('process_editor_text').length === 1, 'chip processed');
    expect(host.callsOf('process_editor_text')[0].args).toEqual({ actionIndex: 6, language: 'Русский', text: 'text' });
    expect(await host.page.locator('.vn-editor-instruction').inputValue()).toBe('');
    const order = host.names().filter((name) => ['set_app_config', 'process_editor_text'].includes(name));
    expect(order.slice(0, 2)).toEqual(['set_app_config', 'process_editor_text']);
    expect(await activeChips(host)).toEqual(['6']);

    host.setAnswer('set_app_config', { error: 'disk full' });
    await host.page.locator('.vn-editor-chip[data-action="1"]').click();
    await eventually(() => host.callsOf('set_app_config').length === 3, 'the failed store');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(host.callsOf('process_editor_text')).toHaveLength(1);
  });

  it.each([
    [3, 'Deutsch'],
    [7, 'Русский'],
  ])('a stored language index %i sends %s', async (index, name) => {
    const { host } = await openEditor(editorScript(settingsHolder({ editor_action_index: 0, language_index: index })));
    await eventually(async () => host.callsOf('get_app_config').length >= 2, 'settings read');
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.callsOf('process_editor_text').length === 1, 'processed');
    expect(host.callsOf('process_editor_text')[0].args.language).toBe(name);
  });

  it('picking a language stores it and sends its name', async () => {
    const { host, config } = await openEditor();
    await host.page.locator('.vn-editor-select').selectOption('2');
    await eventually(() => config.actions.language_index === 2, 'stored');
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.callsOf('process_editor_text').length === 1, 'processed');
    expect(host.callsOf('process_editor_text')[0].args.language).toBe('Español');
  });

  // The processing is done once its answer is shown: what goes wrong after
  // it (remembering the action, the history) is no failed processing.
  it('a failed store after the answer keeps the result, still adds it to the history, and says Done', async () => {
    const { host } = await openEditor(editorScript(settingsHolder(), { set_app_config: { error: 'disk full' } }));
    await input(host).fill('draft');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.callsOf('append_editor_history').length === 1, 'the result in the history');
    expect(await statusOf(host)).toBe('Done');
    expect(await input(host).inputValue()).toBe('AI: draft');
    expect(await host.page.locator('.vn-editor-account-note').count()).toBe(0);
  });

  it.each([
    {
      error: 'The editor history cannot be read, so nothing was saved: /home/u/.velutrin/editor_history.json: Input/output error',
      note: 'history-unreadable',
      body: 'The history file cannot be read, so it is left as it was. The result stays here to copy or paste.',
    },
    {
      error: 'No space left on device',
      note: 'history-unsaved',
      body: 'The history file could not be saved: No space left on device',
    },
  ])('a refused history entry ($note) keeps the result and Done, and says why', async ({ error, note, body }) => {
    const { host } = await openEditor(editorScript(settingsHolder(), { append_editor_history: { error } }));
    await input(host).fill('draft');
    await host.page.locator('.vn-editor-process-btn').click();
    const shown = host.page.locator(`.vn-editor-account-note[data-note="${note}"]`);
    await shown.waitFor();
    expect(await statusOf(host)).toBe('Done');
    expect(await input(host).inputValue()).toBe('AI: draft');
    expect(await shown.locator('strong').innerText()).toBe('Not added to the history');
    expect(await shown.locator('.vn-editor-account-note__body').innerText()).toBe(body);
    // The next run starts without it.
    host.setAnswer('append_editor_history', { value: null });
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(async () => (await shown.count()) === 0, 'the note gone');
  });
});

describe('account and quota failures', () => {
  it('an account error shows the sign-in note; signing in clears it', async () => {
    const { host } = await openEditor(editorScript(settingsHolder(), { process_editor_text: { error: 'HTTP 401: Invalid token; token limit' }, login_with_velutrin_site: { hold: true } }));
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator('.vn-editor-account-note[data-note="auth"]').waitFor();
    expect(await statusOf(host)).toBe('Velutrin account required');
    expect(await input(host).inputValue()).toBe('x');
    // The error text itself is never shown.
    expect(await host.page.locator('.vn-editor-page').innerText()).not.toContain('Invalid token');
    await host.page.locator('[data-role="sign-in"]').click();
    await eventually(() => host.heldIds().length === 1, 'sign-in running');
    expect(await host.page.locator('[data-role="sign-in"]').innerText()).toBe('Waiting for login...');
    expect(await host.page.locator('[data-role="sign-in"]').isDisabled()).toBe(true);
    const reads = host.callsOf('get_app_config').length;
    await host.release(host.heldIds()[0], { value: null });
    await eventually(async () => (await host.page.locator('.vn-editor-account-note').count()) === 0, 'note removed');
    expect(await statusOf(host)).toBe('Account connected, you can process again');
    await eventually(() => host.callsOf('get_app_config').length > reads, 'settings reloaded');
  });

  it.each(['en', 'ru', 'de', 'es'])('in %s the sign-in note keeps its shape when the button turns into the wait', async (language) => {
    const { host } = await openEditor(editorScript(settingsHolder(), { process_editor_text: { error: 'HTTP 401: Invalid token' }, login_with_velutrin_site: { hold: true } }));
    await host.emit('app-language-changed', language);
    const waitingText = lookupText(TEXT_TABLES[language as 'en'], 'editor.accountLoginWaiting')!;
    const signInText = lookupText(TEXT_TABLES[language as 'en'], 'editor.accountLoginAuto')!;
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    const note = host.page.locator('.vn-editor-account-note[data-note="auth"]');
    const button = host.page.locator('[data-role="sign-in"]');
    await eventually(async () => (await note.count()) === 1 && (await button.innerText()) === signInText, 'the note in the language');
    const before = { note: await note.boundingBox(), button: await button.boundingBox(), account: await host.page.locator('[data-role="open-account"]').boundingBox() };
    await button.click();
    await eventually(async () => (await button.innerText()) === waitingText, 'the wait');
    const after = { note: await note.boundingBox(), button: await button.boundingBox(), account: await host.page.locator('[data-role="open-account"]').boundingBox() };
    expect(after).toEqual(before);
    writeFileSync(join(shots, `editor-sign-in-waiting-${language}.png`), await note.screenshot());
  });

  it('a quota error shows the account button only; a failed account opener falls back to the settings window', async () => {
    const { host } = await openEditor(
      editorScript(settingsHolder(), { process_editor_text: { error: 'Monthly token limit reached' }, open_settings_account: { error: 'no window' } }),
    );
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator('.vn-editor-account-note[data-note="quota"]').waitFor();
    expect(await statusOf(host)).toBe('Monthly tokens are exhausted');
    expect(await host.page.locator('[data-role="sign-in"]').count()).toBe(0);
    await host.page.locator('[data-role="open-account"]').click();
    await eventually(() => host.callsOf('open_app_window').length === 1, 'fallback');
    expect(host.callsOf('open_app_window')[0].args).toEqual({ label: 'settings' });
    // The account-updated event ends the note.
    await host.emit('velutrin-account-updated', null);
    await eventually(async () => (await host.page.locator('.vn-editor-account-note').count()) === 0, 'note removed');
  });

  it('a failed sign-in with a quota text shows the quota note', async () => {
    const { host } = await openEditor(
      editorScript(settingsHolder(), { process_editor_text: { error: 'Invalid token' }, login_with_velutrin_site: { error: 'insufficient balance' } }),
    );
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator('[data-role="sign-in"]').click();
    await host.page.locator('.vn-editor-account-note[data-note="quota"]').waitFor();
    expect(await statusOf(host)).toBe('Velutrin account required');
  });
});

// A history as full as the back end keeps it, with long texts.
const FULL_HISTORY = Array.from({ length: 120 }, (_, at) =>
  entry(`f${at}`, ['Spell check', 'Shorten', 'Translate', 'Improve'][at % 4], at % 4, at % 4, `Entry ${at}: ${'a sentence the AI rewrote for the user. '.repeat(8)}`, at % 60),
);

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number };
  hitCount?: number;
}

/** Self time per function of a sampling profile, most first: where the time of the keys went. */
function selfTimes(profile: { nodes: ProfileNode[]; startTime: number; endTime: number; samples?: number[] }) {
  const samples = profile.samples?.length ?? 1;
  const perSample = (profile.endTime - profile.startTime) / 1000 / samples;
  const byName = new Map<string, number>();
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber } = node.callFrame;
    const name = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber}`;
    byName.set(name, (byName.get(name) ?? 0) + (node.hitCount ?? 0) * perSample);
  }
  return [...byName].sort((a, b) => b[1] - a[1]);
}

describe('typing into the text box', () => {
  it('with a full history the page\'s own work per key is a small part of a frame, and Process sends what the box shows', async () => {
    const { host } = await openEditor(editorScript(settingsHolder(), { get_editor_history: { value: FULL_HISTORY } }));
    await host.page.locator('[data-entry-id="f0"]').waitFor();
    await input(host).focus();
    const cdp = await host.page.context().newCDPSession(host.page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
    // The browser's own measure of each key: how long its handlers ran, and
    // the time from the key to the frame that showed it (keys of 16 ms and more).
    await host.page.evaluate(() => {
      const slow: Array<{ name: string; processing: number; duration: number }> = [];
      (window as unknown as { __slowKeys: typeof slow }).__slowKeys = slow;
      new PerformanceObserver((list) => {
        for (const event of list.getEntries() as PerformanceEventTiming[]) {
          if (['keydown', 'keypress', 'input', 'keyup'].includes(event.name)) {
            slow.push({ name: event.name, processing: Math.round(event.processingEnd - event.processingStart), duration: event.duration });
          }
        }
      }).observe({ type: 'event', durationThreshold: 16 } as PerformanceObserverInit);
    });
    const typed = 'The quick brown fox jumps over the lazy dog; Съешь же ещё этих мягких булок. ';
    await cdp.send('Profiler.start');
    // 25 keys a second.
    await host.page.keyboard.type(typed, { delay: 40 });
    const { profile } = await cdp.send('Profiler.stop');
    expect(await input(host).inputValue()).toBe(typed);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const slowKeys = await host.page.evaluate(() => (window as unknown as { __slowKeys: Array<{ name: string; processing: number; duration: number }> }).__slowKeys);
    // The page's own work: every sample but the idle ones and the browser's
    // own (layout, paint, input handling), which a bare text box costs too.
    const times = selfTimes(profile as never);
    const pageMs = times.filter(([name]) => !name.startsWith('(idle)') && !name.startsWith('(program)')).reduce((sum, [, ms]) => sum + ms, 0);
    const perKey = Math.round((pageMs / typed.length) * 100) / 100;
    const top = times.slice(0, 12).map(([name, ms]) => `${ms.toFixed(1).padStart(9)} ms  ${name}`);
    writeFileSync(
      join(shots, 'editor-typing-profile.txt'),
      `page script per key: ${perKey} ms over ${typed.length} keys\nkeys whose frame came 16 ms or more after them: ${JSON.stringify(slowKeys)}\nself time:\n${top.join('\n')}\n`,
    );
    // The browser's own part depends on the machine's load; the page's must
    // stay a small part of a frame on any machine (it was 100 ms a key with
    // a date formatter made per history row and render).
    expect(perKey, top.join('\n')).toBeLessThan(3);

    // Process right after the last key sends the text the box shows.
    await host.page.keyboard.type('tail', { delay: 0 });
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.callsOf('process_editor_text').length === 1, 'processing');
    expect(host.callsOf('process_editor_text')[0].args.text).toBe(`${typed}tail`);
    expect(await input(host).inputValue()).toBe(`AI: ${typed}tail`);
  }, 60_000);
});

describe('captured texts', () => {
  it('a blank pending text is ignored; one with spaces is taken as it is and focuses the input', async () => {
    const { host, pending } = await openEditor();
    await input(host).fill('mine');
    await host.page.locator('.vn-editor-instruction').focus();
    pending.queue.push('   ');
    await eventually(() => pending.queue.length === 0, 'blank taken');
    await new Promise((resolve) => setTimeout(resolve, 350));
    expect(await input(host).inputValue()).toBe('mine');
    pending.queue.push(' x ');
    await eventually(async () => (await input(host).inputValue()) === ' x ', 'taken untrimmed');
    expect(await statusOf(host)).toBe('Text loaded from hotkey');
    await eventually(() => host.page.evaluate(() => document.activeElement?.classList.contains('vn-editor-big-textarea') ?? false), 'focus');
  });

  it('the same capture by event and by the pending store is shown once: an edit in between stays', async () => {
    const { host, pending } = await openEditor();
    await host.emit('editor-open-text', 'captured');
    await eventually(async () => (await input(host).inputValue()) === 'captured', 'event text');
    await input(host).fill('captured, edited');
    pending.queue.push('captured');
    await eventually(() => pending.queue.length === 0, 'store copy taken');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await input(host).inputValue()).toBe('captured, edited');
    // A non-text event payload is ignored.
    await host.emit('editor-open-text', { text: 'object' });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await input(host).inputValue()).toBe('captured, edited');
  });

  it('a failed open-in-editor shortcut says why in the status line, and the text stays', async () => {
    const { host } = await openEditor();
    await input(host).fill('kept');
    await host.emit(
      'hotkey-alt-y-error',
      "The clipboard's content could not be kept, so it was left as it is and nothing was copied: no memory",
    );
    await eventually(
      async () => (await statusOf(host)) === 'Nothing copied: your clipboard could not be kept',
      'clipboard not kept',
    );
    await host.page.screenshot({ path: join(shots, 'editor-clipboard-not-kept.png') });
    await host.emit('hotkey-alt-y-error', 'Failed to capture selected text');
    await eventually(
      async () => (await statusOf(host)) === 'Could not copy the selection. Select it and retry',
      'nothing selected',
    );
    expect(await input(host).inputValue()).toBe('kept');
  });

  // The shortcut brings the window up with its failure; a page that was not
  // listening (still loading when the shortcut ended) finds the reason left
  // for it. Each failure says what helps, not only "retry".
  it.each([
    ['Failed to capture selected text', 'editor.statusSelectionNotCopied'],
    ["The clipboard's content could not be kept, so it was left as it is and nothing was copied: no memory", 'editor.statusClipboardNotKept'],
    ['Failed to capture selected text: the selection is larger than the 64 MiB the program reads', 'editor.statusSelectionTooLarge'],
    ['Hotkey release timed out', 'editor.statusHotkeyHeld'],
    ['Failed to capture selected text: a terminal is not sent Ctrl+C', 'editor.statusTerminalNotCopied'],
    ['No foreground window available', 'editor.statusNoWindowToCopy'],
  ] as const)('a failure left before the page listened is told on load: %s', async (failure, key) => {
    const setup = editorScript();
    setup.failures.queue.push(failure);
    const { host } = await openEditor(setup);
    await eventually(async () => (await statusOf(host)) === lookupText(TEXT_TABLES.en, key), key);
    expect(setup.failures.queue).toEqual([]);
    expect(await input(host).inputValue()).toBe('');
  });

  it('a failure told by its event is not told again by the copy left for the page, over what the user did next', async () => {
    const { host, failures } = await openEditor();
    failures.queue.push('Failed to capture selected text');
    await host.emit('hotkey-alt-y-error', 'Failed to capture selected text');
    await eventually(async () => (await statusOf(host)) === 'Could not copy the selection. Select it and retry', 'event told');
    await eventually(() => failures.queue.length === 0, 'the kept copy taken');
    await input(host).fill('typed after');
    await host.page.locator('.vn-editor-process-btn').click();
    const done = lookupText(TEXT_TABLES.en, 'editor.statusDone');
    await eventually(async () => (await statusOf(host)) === done, 'processed');
    // Past two polls of the page: the kept copy must not come back.
    await new Promise((resolve) => setTimeout(resolve, 700));
    expect(await statusOf(host)).toBe(lookupText(TEXT_TABLES.en, 'editor.statusDone'));
  });

  it('a capture during processing waits for the result instead of being lost, and the input is read-only meanwhile', async () => {
    const { host, pending } = await openEditor(editorScript(settingsHolder(), { process_editor_text: { hold: true } }));
    await input(host).fill('first');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(() => host.heldIds().length === 1, 'processing');
    expect(await host.page.locator('.vn-editor-process-btn').innerText()).toBe('Processing text…');
    expect(await input(host).evaluate((el) => (el as HTMLTextAreaElement).readOnly)).toBe(true);
    pending.queue.push('second capture');
    await eventually(() => pending.queue.length === 0, 'taken from the store');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(await input(host).inputValue()).toBe('first');
    // Chips do nothing meanwhile.
    await host.page.locator('.vn-editor-chip[data-action="3"]').click({ force: true });
    await host.release(host.heldIds()[0], { value: 'first, processed' });
    await eventually(() => host.callsOf('append_editor_history').length === 1, 'result recorded');
    expect(host.callsOf('append_editor_history')[0].args.text).toBe('first, processed');
    await eventually(async () => (await input(host).inputValue()) === 'second capture', 'the capture shown after the result');
    expect(await statusOf(host)).toBe('Text loaded from hotkey');
    expect(host.callsOf('process_editor_text')).toHaveLength(1);
    expect(await input(host).evaluate((el) => (el as HTMLTextAreaElement).readOnly)).toBe(false);
  });

  it('the window gaining the focus asks for a pending text at once', async () => {
    const { host } = await openEditor();
    const before = host.callsOf('take_pending_editor_text').length;
    await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await eventually(() => host.callsOf('take_pending_editor_text').length > before, 'focus query');
  });

  it('From clipboard takes the clipboard text when reading is granted', async () => {
    const { host } = await openEditor();
    await host.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url() });
    await host.page.evaluate(() => navigator.clipboard.writeText('  from the clipboard <b>bold</b> '));
    await host.page.locator('.vn-editor-utility-btn').nth(1).click();
    await eventually(async () => (await input(host).inputValue()) === '  from the clipboard <b>bold</b> ', 'clipboard text');
    expect(await statusOf(host)).toBe('Text loaded from clipboard');
    expect(await host.page.locator('.vn-editor-page b').count()).toBe(0);
  });
});

describe('the history card', () => {
  const highlighted = (host: StandInHost) => host.page.locator('.vn-history-item--active').getAttribute('data-entry-id');

  it('a click highlights, a double-click loads; a vanished highlight moves to the first entry', async () => {
    const { host, config } = await openEditor();
    await eventually(async () => (await highlighted(host)) === 'h1', 'first highlighted');
    await host.page.locator('[data-entry-id="h2"] .vn-history-load').click();
    await eventually(async () => (await highlighted(host)) === 'h2', 'click highlights');
    expect(await input(host).inputValue()).toBe('');
    await host.page.locator('[data-entry-id="h3"] .vn-history-load').dblclick();
    await eventually(async () => (await statusOf(host)) === 'History entry loaded', 'loaded');
    expect(await input(host).inputValue()).toBe(HISTORY[2].text);
    expect(config.actions).toEqual({ editor_action_index: 0, language_index: 3 });
    expect(await host.page.locator('.vn-editor-select').inputValue()).toBe('3');
    expect(await highlighted(host)).toBe('h3');
    // The markup in an entry stays text.
    expect(await host.page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(await host.page.locator('.vn-editor-history-card img').count()).toBe(0);

    host.setAnswer('get_editor_history', { value: [HISTORY[0], HISTORY[1]] });
    await host.emit('editor-history-refresh', null);
    await eventually(async () => (await highlighted(host)) === 'h1', 'first highlighted after the reload');
  });

  it('with no entry picked the highlight follows the newest result; a picked one stays', async () => {
    const { host } = await openEditor();
    await eventually(async () => (await highlighted(host)) === 'h1', 'first highlighted');
    const result = entry('r1', 'Spell check', 0, 0, 'AI: draft', 9);
    host.setAnswer('get_editor_history', { value: [result, ...HISTORY] });
    await input(host).fill('draft');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(async () => (await host.page.locator('.vn-history-item').first().getAttribute('data-entry-id')) === 'r1', 'the result listed');
    expect(await highlighted(host)).toBe('r1');
    await host.page.locator('[data-entry-id="h2"] .vn-history-load').click();
    host.setAnswer('get_editor_history', { value: [entry('r2', 'Spell check', 0, 0, 'AI: more', 10), result, ...HISTORY] });
    await host.emit('editor-history-refresh', null);
    await eventually(async () => (await host.page.locator('.vn-history-item').first().getAttribute('data-entry-id')) === 'r2', 'the next result listed');
    expect(await highlighted(host)).toBe('h2');
  });

  it('the expand button opens the preview card without loading, and closes it', async () => {
    const { host } = await openEditor();
    await host.page.locator('[data-entry-id="h2"] .vn-history-expand').click();
    const card = host.page.locator('.vn-history-preview-card');
    await card.waitFor();
    expect(await card.locator('.vn-history-preview-card__text').innerText()).toBe('Привет, мир!\nВторая строка.');
    expect(await card.locator('.vn-history-preview-card__head span').textContent()).toBe('Spell check');
    expect(await host.page.locator('[data-entry-id="h2"] .vn-history-expand').getAttribute('aria-label')).toBe('Close');
    expect(await host.page.locator('.vn-history-item--active').getAttribute('data-entry-id')).toBe('h2');
    expect(await input(host).inputValue()).toBe('');
    // A reload without the entry closes the card.
    host.setAnswer('get_editor_history', { value: [HISTORY[0]] });
    await host.emit('editor-history-refresh', null);
    await eventually(async () => (await card.count()) === 0, 'closed by the reload');
    await host.page.locator('[data-entry-id="h1"] .vn-history-expand').click();
    await card.locator('.vn-history-preview-card__close').click();
    await eventually(async () => (await card.count()) === 0, 'closed');
  });

  it('an empty history shows its placeholder', async () => {
    const { host } = await openEditor(editorScript(settingsHolder(), { get_editor_history: { value: [] } }));
    expect(await host.page.locator('[data-role="history-empty"]').innerText()).toBe('Nothing to add to history');
  });
});

describe('status, paste and Escape', () => {
  it('the English "Done" turns Russian after a language switch', async () => {
    const { host } = await openEditor();
    await input(host).fill('x');
    await host.page.locator('.vn-editor-process-btn').click();
    await eventually(async () => (await statusOf(host)) === 'Done', 'done');
    await host.emit('app-language-changed', 'ru');
    await eventually(async () => (await statusOf(host)) === 'Готово', 'Russian status');
  });

  it('Paste copies the trimmed text and hides this window; a failed copy keeps it open', async () => {
    const { host } = await openEditor(editorScript(settingsHolder(), {}), { label: 'editor' });
    await input(host).fill('  result \n');
    await host.page.locator('.vn-editor-utility-btn').first().click();
    await eventually(async () => (await statusOf(host)) === 'Text ready to paste', 'pasted');
    expect(host.callsOf('copy_text_to_clipboard')[0].args).toEqual({ text: 'result' });
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'editor' });
    host.setAnswer('copy_text_to_clipboard', { error: 'clipboard busy' });
    await input(host).fill('again');
    await host.page.locator('.vn-editor-utility-btn').first().click();
    await eventually(() => host.callsOf('copy_text_to_clipboard').length === 2, 'second copy');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(host.callsOf('hide_app_window')).toHaveLength(1);
  });

  it('Escape hides the own window, also from a field, and falls back to the own hide', async () => {
    const { host } = await openEditor();
    await input(host).focus();
    await host.page.keyboard.press('Escape');
    await eventually(() => host.callsOf('hide_app_window').length === 1, 'hide');
    expect(host.callsOf('hide_app_window')[0].args).toEqual({ label: 'main' });
    host.setAnswer('hide_app_window', { error: 'no window' });
    await host.page.keyboard.press('Escape');
    await eventually(() => host.callsOf('window.hide').length === 1, 'own hide');
    expect(host.pageErrors).toEqual([]);
  });

  it('presses on controls never move the window; a press on a card does', async () => {
    const { host } = await openEditor();
    for (const selector of ['.vn-editor-big-textarea', '.vn-editor-chip', '.vn-editor-select', '[data-entry-id="h1"] .vn-history-load']) {
      await host.page.locator(selector).first().dispatchEvent('pointerdown', { button: 0 });
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(host.callsOf('window.start_dragging')).toHaveLength(0);
    await host.page.locator('.vn-editor-task-hint').dispatchEvent('pointerdown', { button: 0 });
    await eventually(() => host.callsOf('window.start_dragging').length === 1, 'move');
  });
});

describe('the account note in a narrowed window', () => {
  // The window opens at 740 × 540 and can be made as small as 420 × 500.
  it.each([[740, 540], [560, 520], [420, 500]])('at %i × %i in Russian it shows whole, in its card, with nothing on top of it', async (width, height) => {
    const setup = editorScript(settingsHolder({ editor_action_index: 3, language_index: 1 }, { ui_language: 'ru' }), { process_editor_text: { error: 'Invalid token' } });
    const context = await browser.newContext({ viewport: { width, height }, reducedMotion: 'reduce' });
    const host = await StandInHost.open(context, browser.url(), 'main', setup.script);
    await host.load();
    await eventually(async () => (await host.page.locator('.vn-editor-process-btn').innerText()) === 'Обработать', 'the page in Russian');
    await input(host).fill('Helo wrold, this is a draft.');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator('.vn-editor-account-note').waitFor();
    await host.page.waitForTimeout(200);
    writeFileSync(join(shots, `editor-note-${width}x${height}.png`), await host.page.screenshot({ fullPage: true }));
    const note = {
      cut: await cutTexts(host.page, '.vn-editor-account-note strong, .vn-editor-account-note__body, .vn-editor-account-note .vn-btn-primary'),
      underSide: await overlap(host.page, '.vn-editor-account-note', '.vn-editor-side'),
      underProcess: await overlap(host.page, '.vn-editor-account-note', '.vn-editor-process-btn'),
      inCard: await host.page.evaluate(() => {
        const note = document.querySelector('.vn-editor-account-note')!.getBoundingClientRect();
        const card = document.querySelector('.vn-editor-left-card')!.getBoundingClientRect();
        return note.left >= card.left && note.right <= card.right && note.bottom <= card.bottom;
      }),
    };
    expect(note).toEqual({ cut: [], underSide: false, underProcess: false, inCard: true });
    // Both of its buttons can be pressed.
    await host.page.locator('[data-role="open-account"]').click({ timeout: 5000 });
    await eventually(() => host.callsOf('open_settings_account').length === 1, 'the account area');
  }, 60_000);
});

describe.each(['light', 'dark'] as const)('the editor window in the %s theme', (theme) => {
  it('in the four languages', async () => {
    const setup = editorScript(settingsHolder({ editor_action_index: 3, language_index: 1 }, { theme }), {
      process_editor_text: { error: 'Invalid token' },
    });
    const { host } = await openEditor(setup, { dark: theme === 'dark' });
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    await input(host).fill('Helo wrold, this is a draft with a few typos that the AI should fix.');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator('.vn-editor-account-note').waitFor();
    await host.page.locator('[data-entry-id="h2"] .vn-history-expand').click();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await host.page.waitForTimeout(250);
      const png = await host.page.screenshot();
      writeFileSync(join(shots, `editor-${theme}-${language}.png`), png);
      expect(png.length).toBeGreaterThan(4000);
      // The note shows whole inside its card: every word and both buttons, nothing on top of it.
      const note = {
        cut: await cutTexts(host.page, '.vn-editor-account-note strong, .vn-editor-account-note__body, .vn-editor-account-note .vn-btn-primary, .vn-editor-status'),
        underSide: await overlap(host.page, '.vn-editor-account-note', '.vn-editor-side'),
        underProcess: await overlap(host.page, '.vn-editor-account-note', '.vn-editor-process-btn'),
        inCard: await host.page.evaluate(() => {
          const note = document.querySelector('.vn-editor-account-note')!.getBoundingClientRect();
          const card = document.querySelector('.vn-editor-left-card')!.getBoundingClientRect();
          return note.left >= card.left && note.right <= card.right && note.bottom <= card.bottom;
        }),
      };
      expect(note, `${theme} ${language}`).toEqual({ cut: [], underSide: false, underProcess: false, inCard: true });
    }
    // Nothing of the page spills out of the window.
    const overflow = await host.page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
    expect(overflow).toEqual([740, 540]);
    expect(host.pageErrors).toEqual([]);
  }, 120_000);
});

describe.each(['light', 'dark'] as const)('a failed open-in-editor shortcut in the %s theme', (theme) => {
  it('tells each reason whole in the four languages', async () => {
    const setup = editorScript(settingsHolder({ editor_action_index: 0, language_index: 0 }, { theme }));
    const { host } = await openEditor(setup, { dark: theme === 'dark' });
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    const reasons = [
      ['too-large', 'Failed to capture selected text: the selection is larger than the 64 MiB the program reads', 'editor.statusSelectionTooLarge'],
      ['keys-held', 'Hotkey release timed out', 'editor.statusHotkeyHeld'],
      ['terminal', 'Failed to capture selected text: a terminal is not sent Ctrl+C', 'editor.statusTerminalNotCopied'],
      ['no-window', 'No foreground window available', 'editor.statusNoWindowToCopy'],
    ] as const;
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      for (const [name, failure, key] of reasons) {
        setup.failures.queue.push(failure);
        await host.page.evaluate(() => window.dispatchEvent(new Event('focus')));
        await eventually(async () => (await statusOf(host)) === lookupText(TEXT_TABLES[language], key), `${language} ${key}`);
        expect(await cutTexts(host.page, '.vn-editor-status'), `${language} ${name}`).toEqual([]);
        writeFileSync(join(shots, `editor-shortcut-failed-${name}-${theme}-${language}.png`), await host.page.screenshot());
      }
    }
    expect(host.pageErrors).toEqual([]);
  }, 120_000);
});

/** Whether a note shows whole inside the text card: every word, nothing on top of it. */
async function noteFits(host: StandInHost, note: string) {
  return {
    cut: await cutTexts(host.page, `${note} strong, ${note} .vn-editor-account-note__body, .vn-editor-status`),
    underSide: await overlap(host.page, note, '.vn-editor-side'),
    underProcess: await overlap(host.page, note, '.vn-editor-process-btn'),
    inCard: await host.page.evaluate((selector) => {
      const box = document.querySelector(selector)!.getBoundingClientRect();
      const card = document.querySelector('.vn-editor-left-card')!.getBoundingClientRect();
      return box.left >= card.left && box.right <= card.right && box.bottom <= card.bottom;
    }, note),
  };
}

describe.each(['light', 'dark'] as const)('a result the history could not take, in the %s theme', (theme) => {
  const REASON = 'The editor history cannot be read, so nothing was saved: C:\\Users\\u\\AppData\\Roaming\\Velutrin\\editor_history.json: The device is not ready.';
  // The file cannot be read at all: the card says so, and a result is not added.
  const refused = { append_editor_history: { error: REASON }, get_editor_history: { value: [] }, get_editor_history_problem: { value: REASON } };
  const NOTE = '.vn-editor-account-note[data-note="history-unreadable"]';
  it.each([[740, 540], [420, 500]])('at %i × %i in the four languages the note shows whole beside the result', async (width, height) => {
    const setup = editorScript(settingsHolder({ editor_action_index: 0, language_index: 1 }, { theme }), refused);
    const context = await browser.newContext({ viewport: { width, height }, colorScheme: theme, reducedMotion: 'reduce' });
    const host = await StandInHost.open(context, browser.url(), 'main', setup.script);
    await host.load();
    await eventually(async () => (await host.page.evaluate(() => document.documentElement.dataset.theme)) === theme, theme);
    await input(host).fill('Helo wrold, this is a draft with a few typos that the AI should fix.');
    await host.page.locator('.vn-editor-process-btn').click();
    await host.page.locator(NOTE).waitFor();
    for (const language of ['en', 'ru', 'de', 'es'] as const) {
      await host.emit('app-language-changed', language);
      await host.page.waitForTimeout(250);
      expect(await statusOf(host)).toBe(lookupText(TEXT_TABLES[language], 'editor.statusDone'));
      writeFileSync(join(shots, `editor-history-refused-${theme}-${language}-${width}x${height}.png`), await host.page.screenshot({ fullPage: true }));
      expect(await noteFits(host, NOTE), `${language}`).toEqual({ cut: [], underSide: false, underProcess: false, inCard: true });
      const card = host.page.locator('.vn-editor-history-card [data-role="history-unreadable"]');
      expect(await card.innerText()).toContain(lookupText(TEXT_TABLES[language], 'editor.historyUnreadableCard'));
      expect(await card.innerText()).toContain('editor_history.json: The device is not ready.');
      expect(await cutTexts(host.page, '.vn-editor-history-card [data-role="history-unreadable"] p')).toEqual([]);
    }
    expect(host.pageErrors).toEqual([]);
  }, 120_000);
});
