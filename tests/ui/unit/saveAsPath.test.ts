import { describe, expect, it } from 'vitest';
import { pathInFolder, saveFolderOf } from '../../../ui/src/screenshot/saveAsPath';

describe('the Save as start path', () => {
  it.each([
    ['C:\\Users\\me\\Pictures\\Velutrin', 'shot.png', 'C:\\Users\\me\\Pictures\\Velutrin\\shot.png'],
    ['C:\\Users\\me\\Pictures\\Velutrin\\', 'shot.png', 'C:\\Users\\me\\Pictures\\Velutrin\\shot.png'],
    ['D:/Shots', 'shot.png', 'D:/Shots\\shot.png'],
    ['/home/me/Shots/', 'shot.png', '/home/me/Shots/shot.png'],
    ['/', 'shot.png', '/shot.png'],
    ['  ', 'shot.png', 'shot.png'],
  ])('%s + %s', (folder, name, path) => {
    expect(pathInFolder(folder, name)).toBe(path);
  });

  it('is the folder Save writes to: the chosen one, else the default one', () => {
    expect(saveFolderOf({ save_folder: ' /home/me/Shots ', default_save_folder: '/d' })).toBe('/home/me/Shots');
    expect(saveFolderOf({ save_folder: '  ', default_save_folder: '/d' })).toBe('/d');
    expect(saveFolderOf({ default_save_folder: 7 })).toBe('');
    expect(saveFolderOf(null)).toBe('');
  });
});
