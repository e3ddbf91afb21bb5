// What a user calls a cut-off text, measured in the page: a text that runs
// out of its box (also behind an ellipsis), a menu whose chosen entry does not
// fit, and controls that lie on top of each other.
import type { Page } from 'playwright-core';

/** The texts of the matched elements that need more room than their box gives. */
export function cutTexts(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const cut: string[] = [];
    for (const element of document.querySelectorAll<HTMLElement>(selector)) {
      if (element.offsetParent === null || element.clientWidth === 0) continue;
      if (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1) cut.push(element.textContent ?? '');
    }
    return cut;
  }, selector);
}

/**
 * The chosen entries of the shown menus that their menu cuts: a copy of the
 * menu holding only that entry, at its natural width, is wider than the menu.
 */
export function cutMenus(page: Page, selector = 'select'): Promise<string[]> {
  return page.evaluate((selector) => {
    const cut: string[] = [];
    for (const select of document.querySelectorAll<HTMLSelectElement>(selector)) {
      const option = select.selectedOptions[0];
      if (!option || select.offsetParent === null || !select.parentElement) continue;
      const probe = select.cloneNode(false) as HTMLSelectElement;
      probe.appendChild(option.cloneNode(true));
      probe.style.cssText = 'position:absolute;visibility:hidden;width:auto;min-width:0;max-width:none;flex:none;';
      select.parentElement.appendChild(probe);
      const needed = probe.getBoundingClientRect().width;
      probe.remove();
      if (needed > select.getBoundingClientRect().width + 0.5) cut.push(option.textContent ?? '');
    }
    return cut;
  }, selector);
}

/** Whether two shown elements' boxes overlap (touching edges do not count). */
export function overlap(page: Page, first: string, second: string): Promise<boolean> {
  return page.evaluate(
    ([first, second]) => {
      const a = document.querySelector(first)?.getBoundingClientRect();
      const b = document.querySelector(second)?.getBoundingClientRect();
      if (!a || !b) return false;
      return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    },
    [first, second] as const,
  );
}

/** The placeholders of the matched shown fields that their field cuts. */
export function cutPlaceholders(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const cut: string[] = [];
    const context = document.createElement('canvas').getContext('2d');
    if (!context) return cut;
    for (const field of document.querySelectorAll<HTMLInputElement>(selector)) {
      if (field.offsetParent === null || field.placeholder === '') continue;
      const style = getComputedStyle(field);
      context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (context.measureText(field.placeholder).width > room + 0.5) cut.push(field.placeholder);
    }
    return cut;
  }, selector);
}

/**
 * The texts of the matched shown elements whose words break onto more than
 * one line (a button label that wraps).
 */
export function wrappedTexts(page: Page, selector: string): Promise<string[]> {
  return page.evaluate((selector) => {
    const wrapped: string[] = [];
    for (const element of document.querySelectorAll<HTMLElement>(selector)) {
      if (element.offsetParent === null) continue;
      const range = document.createRange();
      range.selectNodeContents(element);
      const lines = new Set<number>();
      for (const rect of range.getClientRects()) {
        if (rect.width > 0 && rect.height > 0) lines.add(Math.round(rect.top + rect.height / 2));
      }
      // Text and icon share one line when their centres lie within a few pixels.
      const centres = [...lines].sort((a, b) => a - b);
      if (centres.length > 1 && centres[centres.length - 1] - centres[0] > 4) wrapped.push(element.textContent ?? '');
    }
    return wrapped;
  }, selector);
}
