// Stand-in for the shared page module until the pages are built: shows the
// window's label, which the host sends in its first message.
export function mountPlaceholder(kind) {
  const app = document.getElementById('app');
  const render = (label) => {
    app.innerHTML = '';
    const card = document.createElement('main');
    card.className = 'vn-placeholder';
    card.dataset.label = label;
    card.textContent = `Velutrin ${kind}: ${label}`;
    app.appendChild(card);
  };
  render('');
  window.chrome?.webview?.addEventListener('message', (event) => {
    const message = typeof event.data === 'string' ? JSON.parse(event.data) : event.data;
    if (message && message.kind === 'hello') render(message.label);
  });
}
