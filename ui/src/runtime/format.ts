// Two kinds of locale formatting: the system's number and date format (the
// web view's own locale) and the page's language.

export function formatNumberSystem(value: number): string {
  return new Intl.NumberFormat(undefined).format(value);
}

export function formatNumberIn(locale: string, value: number): string {
  return new Intl.NumberFormat(locale).format(value);
}

export function formatDateTimeSystem(date: Date): string {
  return new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

export function formatDateTimeIn(locale: string, date: Date): string {
  return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}
