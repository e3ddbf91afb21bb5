// Two kinds of locale formatting: the system's number and date format (the
// web view's own locale) and the page's language.
//
// A formatter is made once per locale and kept: making one costs about a
// millisecond, and lists format a date per row at every render.

/** One formatter per locale (`undefined`: the system's), made on first use. */
function perLocale<F>(make: (locale: string | undefined) => F): (locale: string | undefined) => F {
  const made = new Map<string | undefined, F>();
  return (locale) => {
    let format = made.get(locale);
    if (format === undefined) {
      format = make(locale);
      made.set(locale, format);
    }
    return format;
  };
}

const numberFormat = perLocale((locale) => new Intl.NumberFormat(locale));
const dateTimeFormat = perLocale((locale) => new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }));

export function formatNumberSystem(value: number): string {
  return numberFormat(undefined).format(value);
}

export function formatNumberIn(locale: string, value: number): string {
  return numberFormat(locale).format(value);
}

export function formatDateTimeSystem(date: Date): string {
  return dateTimeFormat(undefined).format(date);
}

export function formatDateTimeIn(locale: string, date: Date): string {
  return dateTimeFormat(locale).format(date);
}
