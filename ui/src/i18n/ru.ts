export const ru = { common: { close: 'Close' } };
