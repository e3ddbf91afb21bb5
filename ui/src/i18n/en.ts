export const en = { common: { close: 'Close' } };
