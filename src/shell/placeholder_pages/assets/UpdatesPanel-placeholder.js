export const updatesPanel = 'placeholder';
