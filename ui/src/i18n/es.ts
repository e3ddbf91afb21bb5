export const es = { common: { close: 'Close' } };
