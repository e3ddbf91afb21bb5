export const de = { common: { close: 'Close' } };
