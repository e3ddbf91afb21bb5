// A failed file write as the back end words it: the step that failed, the
// file, then the system's reason ("cannot create a file next to C:\…\ru_user.txt:
// Access is denied."). The step is the program's own English and is said in
// the page's language; the file and the system's reason are shown as they came.
import { TEXT_TABLES } from '../i18n';
import { SUPPORTED_LOCALES } from './locale';
import { fillPlaceholders, lookupText, type Translate } from './texts';

// Longer steps first: "cannot create a file next to" before "cannot create".
const STEPS = ['createNextTo', 'setPermissions', 'flush', 'write', 'replace', 'create'] as const;
// The program's own reasons, where no system text is given.
const OWN_REASONS = ['namesExhausted', 'noBytesAccepted'] as const;

const group = 'common.fileFailure';

// Every language's text of one of the group's keys: a message shown in one
// language is said again in another when the language changes.
const textsOf = (name: string): string[] =>
  SUPPORTED_LOCALES.map((locale) => lookupText(TEXT_TABLES[locale], `${group}.${name}`)).filter((text): text is string => !!text);

/** The file and the reason of `text` where it is `template` filled, else null. */
function filled(text: string, template: string): { file: string; reason: string } | null {
  const fileAt = template.indexOf('{file}');
  const reasonAt = template.indexOf('{reason}');
  if (fileAt < 0 || reasonAt < fileAt) return null;
  const prefix = template.slice(0, fileAt);
  const middle = template.slice(fileAt + '{file}'.length, reasonAt);
  const suffix = template.slice(reasonAt + '{reason}'.length);
  if (text.length < prefix.length + suffix.length || !text.startsWith(prefix) || !text.endsWith(suffix)) return null;
  const body = text.slice(prefix.length, text.length - suffix.length);
  // A system's reason holds no ": "; a file name rarely does, so the last one parts them.
  const cut = body.lastIndexOf(middle);
  if (cut <= 0) return null;
  return { file: body.slice(0, cut), reason: body.slice(cut + middle.length) };
}

function ownReason(reason: string, t: Translate): string {
  const name = OWN_REASONS.find((candidate) => textsOf(candidate).includes(reason));
  return name === undefined ? reason : t(`${group}.${name}`);
}

/** `text` in the page's language where it is a failed file write (as the back end or a page said it); any other text as it came. */
export function fileFailureText(text: string, t: Translate): string {
  for (const step of STEPS) {
    for (const template of textsOf(step)) {
      const found = filled(text, template);
      if (found) return fillPlaceholders(t(`${group}.${step}`), { file: found.file, reason: ownReason(found.reason, t) });
    }
  }
  return text;
}
