import { invokeCommand } from './bridge';
import { withGeneralKey } from './settings';

/**
 * Writes one `general` preference: reads the whole record, overlays the key
 * and writes the record back with the one it read, so only that key changes
 * even when another window saves in between. A failure goes to the console only; the page
 * keeps the value it shows.
 */
export async function writeGeneralPreference(key: 'ui_language' | 'theme', value: string): Promise<void> {
  try {
    const config = await invokeCommand('get_app_config');
    await invokeCommand('set_app_config', { newConfig: withGeneralKey(config, key, value), baseConfig: config });
  } catch (error) {
    console.error(`saving ${key} failed`, error);
  }
}
