import type { TextTable } from '../runtime/texts';
import { de } from './de';
import { en } from './en';
import { es } from './es';
import { ru } from './ru';

/** The four text tables; every page has all of them. */
export const TEXT_TABLES: Readonly<Record<string, TextTable>> = Object.freeze({ en, ru, de, es });
