// What a native reader of each language meets in the pages: no English word
// filled into a translated sentence, and one word for one thing.
import { describe, expect, it } from 'vitest';
import { TEXT_TABLES } from '../../../ui/src/i18n';
import { fileFailureText } from '../../../ui/src/runtime/fileFailure';
import { hotkeyParts } from '../../../ui/src/runtime/hotkeys';
import { fillPlaceholders, lookupText, retranslateShownTextsIn, translate, type TextTable } from '../../../ui/src/runtime/texts';
import { saveFailureMessage, saveFailureRetranslation } from '../../../ui/src/screenshot/saveFailure';
import { slowCallbackLine, slowCallbackTitle } from '../../../ui/src/settings/healthText';

const t = (locale: string) => (key: string) => translate(TEXT_TABLES, locale, key);

function allTexts(table: TextTable): string[] {
  return Object.values(table).flatMap((node) => (typeof node === 'string' ? [node] : allTexts(node)));
}

describe('the last slow callback on the Health tab', () => {
  it.each([
    ['de', 'keyboard', 'Tastatur-Hook'],
    ['de', 'mouse', 'Maus-Hook'],
    ['es', 'keyboard', 'Gancho del teclado'],
    ['es', 'mouse', 'Gancho del ratón'],
    ['ru', 'keyboard', 'Перехватчик клавиатуры'],
    ['ru', 'mouse', 'Перехватчик мыши'],
  ])('in %s names the %s hook in the reader\'s words and units', (locale, hook, name) => {
    const line = slowCallbackLine({ hook, duration_ms: 350, foreground_process: 'chrome.exe' }, t(locale));
    const text = `${line.before}${line.process}${line.after}`;
    expect(line.process).toBe('chrome.exe');
    expect(text).toContain(name);
    expect(text).toContain('350');
    expect(text).not.toMatch(/keyboard|mouse/i);
    if (locale === 'ru') expect(text).not.toMatch(/\bms\b/);
  });

  it.each(['de', 'es', 'ru'])('in %s says in its words that no window was in front', (locale) => {
    const slow = { hook: 'keyboard', duration_ms: 300, foreground_process: 'unknown', foreground_title: '(no foreground window)' };
    const line = slowCallbackLine(slow, t(locale));
    expect(`${line.before}${line.process}${line.after}`).not.toMatch(/unknown/);
    expect(slowCallbackTitle(slow, t(locale))).toBe(lookupText(TEXT_TABLES[locale], 'settings.health.noForegroundWindow'));
    expect(slowCallbackTitle({ ...slow, foreground_title: 'Inbox' }, t(locale))).toBe('Inbox');
  });

  it('in English reads as before, with the program in its own part', () => {
    expect(slowCallbackLine({ hook: 'keyboard', duration_ms: 340, foreground_process: 'game.exe' }, t('en'))).toEqual({
      before: 'Keyboard hook held for 340 ms by ',
      process: 'game.exe',
      after: '',
    });
  });
});

describe('a failed file write', () => {
  const linux = 'cannot create a file next to /home/anna/.local/share/velutrin/ru_user.txt: Permission denied';
  const windows = 'cannot create a file next to C:\\Users\\Anna\\AppData\\Roaming\\Velutrin\\ru_user.txt: Zugriff verweigert';

  it.each(['de', 'es', 'ru'])('is said in %s, with the file and the system\'s reason as they came', (locale) => {
    for (const [text, file, reason] of [
      [linux, '/home/anna/.local/share/velutrin/ru_user.txt', 'Permission denied'],
      [windows, 'C:\\Users\\Anna\\AppData\\Roaming\\Velutrin\\ru_user.txt', 'Zugriff verweigert'],
    ]) {
      const said = fileFailureText(text, t(locale));
      expect(said).not.toContain('cannot');
      expect(said).not.toContain('next to');
      expect(said).toContain(file);
      expect(said.endsWith(`: ${reason}`), said).toBe(true);
    }
    const exhausted = fileFailureText('cannot create a file next to /tmp/x.png: names exhausted', t(locale));
    expect(exhausted).not.toMatch(/names exhausted|cannot/);
    expect(fileFailureText('cannot write /tmp/x.png: no bytes accepted', t(locale))).not.toMatch(/no bytes|cannot/);
  });

  it('said in one language, is said again in another when the language changes', () => {
    const russian = fileFailureText(windows, t('ru'));
    const german = fillPlaceholders(lookupText(TEXT_TABLES.de, 'common.fileFailure.createNextTo') ?? '', {
      file: 'C:\\Users\\Anna\\AppData\\Roaming\\Velutrin\\ru_user.txt',
      reason: 'Zugriff verweigert',
    });
    expect(fileFailureText(russian, t('de'))).toBe(german);
    expect(fileFailureText(fileFailureText('cannot write /tmp/a.png: no bytes accepted', t('es')), t('en'))).toBe('cannot write /tmp/a.png: no bytes accepted');
    let shown = saveFailureMessage(`Failed to save screenshot: ${windows}`, t('ru'));
    retranslateShownTextsIn(TEXT_TABLES, saveFailureRetranslation(() => shown, (value) => (shown = value)), t('de'));
    expect(shown).toBe(fillPlaceholders(lookupText(TEXT_TABLES.de, 'screenshot.editor.saveFailedBecause') ?? '', { reason: german }));
  });

  it('keeps English and any text that is not one as they are', () => {
    expect(fileFailureText(linux, t('en'))).toBe(linux);
    for (const other of ['Permission denied', 'cannot lock', 'the path must be absolute']) {
      expect(fileFailureText(other, t('ru'))).toBe(other);
    }
  });

  it('is said in the reader\'s language when a screenshot could not be saved', () => {
    const message = saveFailureMessage(`Failed to save screenshot: ${windows}`, t('ru'));
    expect(message).toBe(
      fillPlaceholders(lookupText(TEXT_TABLES.ru, 'screenshot.editor.saveFailedBecause') ?? '', { reason: fileFailureText(windows, t('ru')) }),
    );
    expect(message).not.toContain('next to');
  });
});

describe('one word for one thing', () => {
  it.each([
    // The hook is the Health tab's "перехватчик"; the desktop environment, not the desktop, registers chords.
    ['ru', /хук|хоткей|галк|(^|[.:] )[Рр]абочий стол не может/],
    // tú throughout; the settings window is "Configuración"; the pages' "gancho".
    ['es', /\bGrabe\b|\bAjustes\b|\bhooks?\b/i],
    // "ist von einem anderen Programm belegt"; the keys are named as the shortcut fields name them.
    ['de', /belegt ein anderes Programm|\bStrg\b|\bUmschalt\b/],
  ])('the %s tables keep to the pages\' words', (locale, unwanted) => {
    for (const text of allTexts(TEXT_TABLES[locale])) expect(text).not.toMatch(unwanted);
  });

  it.each(['en', 'ru', 'de', 'es'])('the %s key-remap tab names the modifiers as the shortcut fields do', (locale) => {
    const names = hotkeyParts({ ctrl: true, alt: true, shift: true, win: true });
    expect(['Ctrl', 'Alt', 'Shift', 'Win'].map((key) => lookupText(TEXT_TABLES[locale], `settings.keyReplacements.modifiers.${key}`))).toEqual(names);
  });
});
