// The frameless windows move by their drag regions: a primary press there
// asks the host to move the window; a press on a control inside the region
// clicks the control and moves nothing; a press elsewhere moves nothing.
import { describe, expect, it } from 'vitest';
import { defaultScript, StandInHost, usePageBrowser } from './standInHost';
import { settingsScript, useSettingsBrowser } from './settingsStandIn';

const { openSettings } = useSettingsBrowser();
const { newContext, url } = usePageBrowser();

const drags = (host: StandInHost) => host.callsOf('window.start_dragging').length;

async function press(host: StandInHost, selector: string, button: 'left' | 'right' = 'left') {
  const box = await host.page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  await host.page.mouse.move(box.x + Math.min(12, box.width / 2), box.y + box.height / 2);
  await host.page.mouse.down({ button });
  await host.page.mouse.up({ button });
  // The page's message reaches the host after the press.
  await host.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

describe('window dragging', () => {
  it('the settings title bar moves the window; its buttons and the content do not', async () => {
    const host = await openSettings(settingsScript());
    await host.page.locator('.vn-chrome-title').waitFor();
    await press(host, '.vn-chrome-title');
    expect(drags(host)).toBe(1);
    await press(host, '.vn-chrome-title', 'right');
    expect(drags(host)).toBe(1);
    await press(host, '.vn-chrome-actions button[aria-label="Minimize"]');
    expect(drags(host)).toBe(1);
    expect(host.callsOf('minimize_app_window')).toHaveLength(1);
    await press(host, '.vn-chrome-actions select');
    await press(host, '[data-settings-content]');
    expect(drags(host)).toBe(1);
  });

  it('a notice moves by its card, and its button still closes it', async () => {
    const context = await newContext({ viewport: { width: 520, height: 340 } });
    const host = await StandInHost.open(context, url(), 'voice_help', defaultScript(), '/notice.html');
    await host.load();
    await host.page.locator('.vn-notice-card').waitFor();
    await press(host, '.vn-notice-title');
    expect(drags(host)).toBe(1);
    await press(host, '.vn-notice-button');
    expect(drags(host)).toBe(1);
    expect(host.callsOf('hide_app_window')).toEqual([expect.objectContaining({ args: { label: 'voice_help' } })]);
  });
});
