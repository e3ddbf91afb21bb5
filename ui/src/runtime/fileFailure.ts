// A failed file write as the back end words it: the step that failed, the
// file, then the system's reason ("cannot create a file next to C:\…\ru_user.txt:
// Access is denied."). The step is the program's own English and is said in
// the page's language; the file and the system's reason are shown as they came.
import { TEXT_TABLES } from '../i18n';
import { fillPlaceholders, lookupText, type Translate } from './texts';

// Longer steps first: "cannot create a file next to" before "cannot create".
const STEPS = ['createNextTo', 'setPermissions', 'flush', 'write', 'replace', 'create'] as const;
// The program's own reasons, where no system text is given.
const OWN_REASONS = ['namesExhausted', 'noBytesAccepted'] as const;

const group = 'common.fileFailure';
const english = (name: string): string => lookupText(TEXT_TABLES.en, `${group}.${name}`) ?? '';

function ownReason(reason: string, t: Translate): string {
  const name = OWN_REASONS.find((candidate) => english(candidate) === reason);
  return name === undefined ? reason : t(`${group}.${name}`);
}

/** `text` in the page's language where it is a failed file write; any other text as it came. */
export function fileFailureText(text: string, t: Translate): string {
  for (const step of STEPS) {
    const template = english(step);
    const prefix = template.slice(0, template.indexOf('{file}'));
    if (prefix === '' || !text.startsWith(prefix)) continue;
    const rest = text.slice(prefix.length);
    // A system's reason holds no ": "; a file name rarely does, so the last one parts them.
    const cut = rest.lastIndexOf(': ');
    if (cut <= 0) continue;
    return fillPlaceholders(t(`${group}.${step}`), { file: rest.slice(0, cut), reason: ownReason(rest.slice(cut + 2), t) });
  }
  return text;
}
