// The stand-in back end's screenshot-folder check answers as the program
// does on each system: both read the table the program's own tests hold it
// to (tests/screenshot/screenshot_folder_cases.json), so a page test never
// passes on a folder the program would refuse, or the other way round.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { screenshotFolderCheck } from './settingsStandIn';

type FolderCase = { folder: string; linux: boolean; windows: boolean };
const cases = JSON.parse(
  readFileSync(new URL('../../screenshot/screenshot_folder_cases.json', import.meta.url), 'utf8'),
) as FolderCase[];

describe('the stand-in screenshot-folder check', () => {
  it.each(['linux', 'windows'] as const)('answers as the %s back end does', (system) => {
    const check = screenshotFolderCheck(system);
    const answered = cases.map(({ folder }) => ({ folder, usable: (check({ folder }) as { value: { usable: boolean } }).value.usable }));
    expect(answered).toEqual(cases.map((row) => ({ folder: row.folder, usable: row[system] })));
  });
});
