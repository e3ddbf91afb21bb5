import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Icon } from '../../components/Icon';
import { downloadIcon, xIcon } from '../../components/icons';
import { WindowTitleBar } from '../../components/WindowTitleBar';
import { errorText, invokeCommand, listenEvent, subscription } from '../../runtime/bridge';
import { translateKnownText, useI18n, useShownTextRetranslation } from '../../runtime/i18n';
import { fillPlaceholders } from '../../runtime/texts';
import { currentWindow, hideCurrentWindow } from '../../runtime/window';
import { normalise } from '../overlayGeometry';
import { saveAsDefaultPath } from '../saveAsPath';
import { saveFailureMessage, saveFailureRetranslation } from '../saveFailure';
import { CaptureIntake } from './captureIntake';
import { EditorStage, type CropState } from './EditorStage';
import { EditorToolbar } from './EditorToolbar';
import { activeTabOf, captureIdOf, pendingMetaOf, tabsByCaptureTime, type ScreenshotTab } from './editorTabs';
import { copyIcon, imageIcon } from './editorIcons';
import { cropImage, decodeImage, exportPng, imagePng } from './imageWork';
import { fitCanvas, MIN_CROP, PALETTE, wholeImage, type Tool } from './marks';
import { copiedSelection, hasLines, ocrResultOf } from './ocrLayout';
import { croppedTab, deleteSelected, undo } from './tabEdits';
import { TabStore } from './tabStore';

type Action = 'copy' | 'save' | 'saveAs' | 'crop';
type OcrSupport = 'unknown' | 'supported' | 'unsupported';

const QUEUE = '__velutrinScreenshotQueue';
const SYNC_EVERY_MS = 700;
const FIRST_DRAIN_MS = 100;
const MESSAGE_KEYS = [
  'screenshot.editor.copied',
  'screenshot.editor.copyFailed',
  'screenshot.editor.saveFailed',
  'screenshot.editor.ocrCopied',
  'screenshot.editor.cropTooSmall',
  'screenshot.editor.cropFailed',
] as const;
const OCR_ERROR_KEYS = ['screenshot.editor.ocrEmpty', 'screenshot.editor.ocrFailed'] as const;
const NO_CROP: CropState = { rect: undefined, cursor: 'default' };

/** Takes every item the back end's script queued, leaving the queue empty. */
function drainQueue(): unknown[] {
  const holder = window as unknown as Record<string, unknown>;
  const queue = holder[QUEUE];
  if (!Array.isArray(queue) || queue.length === 0) return [];
  return queue.splice(0, queue.length);
}

function editableTarget(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.closest !== 'function') return false;
  return element.isContentEditable || element.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;
}

function useStore(store: TabStore): void {
  const [, bump] = useState(0);
  useEffect(() => store.subscribe(() => bump((n) => n + 1)), [store]);
}

/**
 * The screenshot editor: one tab per capture handed over by the region
 * overlay; marks, crop and undo per tab; OCR text selection; copy and save.
 */
export function ScreenshotEditor() {
  const { t, localeReady } = useI18n();
  const localeReadyRef = useRef(localeReady);
  localeReadyRef.current = localeReady;
  const store = useMemo(() => new TabStore((url) => URL.revokeObjectURL(url)), []);
  const intake = useMemo(
    () =>
      new CaptureIntake(store, {
        invoke: (command, args) => invokeCommand(command, args),
        sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        createObjectUrl: (bytes) => URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' })),
        localeReady: () => localeReadyRef.current,
      }),
    [store],
  );
  useStore(store);

  const [tool, setToolState] = useState<Tool>('ellipse');
  const [color, setColor] = useState<string>(PALETTE[0]);
  const [strokeWidth, setStrokeWidth] = useState(4);
  const [cropMode, setCropMode] = useState(false);
  const [crop, setCrop] = useState<CropState>(NO_CROP);
  const [action, setActionState] = useState<Action | undefined>(undefined);
  const actionRef = useRef<Action | undefined>(undefined);
  const [message, setMessage] = useState<string | undefined>(undefined);
  const messageRef = useRef(message);
  messageRef.current = message;
  const [ocrSupport, setOcrSupport] = useState<OcrSupport>('unknown');
  const [ocrRunning, setOcrRunningState] = useState(false);
  const ocrRunningRef = useRef(false);
  const [stage, setStage] = useState<{ url: string; image: HTMLImageElement } | undefined>(undefined);
  const [stageSize, setStageSize] = useState({ width: 0, height: 0 });
  const stageRef = useRef<HTMLDivElement>(null);

  const setAction = (next: Action | undefined) => {
    actionRef.current = next;
    setActionState(next);
  };
  const setOcrRunning = (next: boolean) => {
    ocrRunningRef.current = next;
    setOcrRunningState(next);
  };
  const setTool = (next: Tool) => {
    // Leaving text mode drops the page's text selection with it; entering it
    // ends a crop, whose layer would otherwise cover the text.
    if (next !== 'textSelect') window.getSelection()?.removeAllRanges();
    else {
      setCropMode(false);
      setCrop(NO_CROP);
    }
    setToolState(next);
  };

  useShownTextRetranslation(() => [
    { get: () => messageRef.current, set: (value: string) => setMessage(value), keys: MESSAGE_KEYS },
    {
      get: () => messageRef.current,
      set: (value: string) => setMessage(value),
      template: { path: 'screenshot.editor.saved', placeholder: 'path' },
    },
    ...saveFailureRetranslation(
      () => messageRef.current,
      (value: string) => setMessage(value),
    ),
  ]);

  const tabs = store.tabs;
  const active = activeTabOf(tabs, store.activeId);
  const activeRef = useRef(active);
  activeRef.current = active;

  // Intake: every channel that can name a capture, plus polling.
  useEffect(() => {
    const announceId = (payload: unknown) => {
      const id = captureIdOf(payload);
      if (id !== undefined) intake.announce(id);
    };
    const announceMeta = (payload: unknown) => {
      const meta = pendingMetaOf(payload);
      if (meta) intake.announce(meta.capture_id, meta);
    };
    const sync = () => void intake.sync().catch((error: unknown) => console.error('[screenshot] sync failed', errorText(error)));
    const stops = [
      subscription(listenEvent('screenshot-editor-opened', ({ payload }) => announceId(payload))),
      subscription(currentWindow.listen('screenshot-editor-opened', ({ payload }) => announceId(payload))),
      subscription(listenEvent('screenshot-region-selected', ({ payload }) => announceMeta(payload))),
      subscription(currentWindow.listen('screenshot-region-selected', ({ payload }) => announceMeta(payload))),
      subscription(currentWindow.listen('screenshot-editor-sync', () => sync())),
    ];
    const onCapture = (event: Event) => announceId((event as CustomEvent<{ captureId?: unknown }>).detail?.captureId);
    const onInline = (event: Event) => {
      const queued = drainQueue();
      intake.takeInline(queued.length > 0 ? queued : [(event as CustomEvent).detail]);
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') sync();
    };
    window.addEventListener('velutrin-screenshot-capture', onCapture);
    window.addEventListener('velutrin-screenshot-inline', onInline);
    window.addEventListener('focus', sync);
    window.addEventListener('pageshow', sync);
    document.addEventListener('visibilitychange', onVisible);
    intake.takeInline(drainQueue());
    const first = setTimeout(() => {
      intake.takeInline(drainQueue());
      sync();
    }, FIRST_DRAIN_MS);
    const poll = setInterval(sync, SYNC_EVERY_MS);
    invokeCommand<{ supported?: unknown }>('get_windows_ocr_support').then(
      (support) => setOcrSupport(support?.supported === true ? 'supported' : 'unsupported'),
      (error: unknown) => {
        console.error('[screenshot] OCR support query failed', errorText(error));
        setOcrSupport('unsupported');
      },
    );
    return () => {
      for (const stop of stops) stop();
      window.removeEventListener('velutrin-screenshot-capture', onCapture);
      window.removeEventListener('velutrin-screenshot-inline', onInline);
      window.removeEventListener('focus', sync);
      window.removeEventListener('pageshow', sync);
      document.removeEventListener('visibilitychange', onVisible);
      clearTimeout(first);
      clearInterval(poll);
      intake.dispose();
    };
  }, [intake]);

  // The stage image follows the active tab's image; a late decode is ignored.
  const activeUrl = active?.imageUrl;
  useEffect(() => {
    if (!activeUrl) {
      setStage(undefined);
      return undefined;
    }
    let current = true;
    decodeImage(activeUrl).then(
      (image) => {
        if (!current) return;
        setStage({ url: activeUrl, image });
        store.setLoadMessage(undefined);
      },
      () => {
        if (!current) return;
        setStage(undefined);
        store.setLoadMessage('loadFailed');
      },
    );
    return () => {
      current = false;
    };
  }, [activeUrl, store]);

  // Crop mode belongs to the tab it started on.
  const activeId = active?.tabId;
  useEffect(() => {
    setCropMode(false);
    setCrop(NO_CROP);
  }, [activeId]);

  useEffect(() => {
    const element = stageRef.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    // The picture fits inside the stage's padding, which a small window makes narrower.
    const measure = () => {
      const style = getComputedStyle(element);
      const across = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
      const down = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
      setStageSize({ width: element.clientWidth - across, height: element.clientHeight - down });
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    measure();
    return () => observer.disconnect();
  }, [activeUrl, tool, stage !== undefined]);

  const changeActive = (change: (tab: ScreenshotTab) => ScreenshotTab) => {
    const tab = activeRef.current;
    if (tab) store.updateTab(tab.tabId, change);
  };

  const endCrop = () => {
    setCropMode(false);
    setCrop(NO_CROP);
  };

  const toggleCrop = () => {
    const tab = activeRef.current;
    if (cropMode || !tab) {
      endCrop();
      return;
    }
    setCropMode(true);
    setCrop({ rect: wholeImage(tab.imageSize), cursor: 'move' });
  };

  const applyCrop = async () => {
    const tab = activeRef.current;
    const rect = crop.rect;
    if (!tab?.imageUrl || !rect || actionRef.current) return;
    const box = normalise(rect);
    if (box.width < MIN_CROP || box.height < MIN_CROP) {
      setMessage(t('screenshot.editor.cropTooSmall'));
      return;
    }
    const startUrl = tab.imageUrl;
    setAction('crop');
    setMessage(undefined);
    try {
      const url = await cropImage(startUrl, rect);
      // The crop belongs to the picture it was cut from.
      if (store.tab(tab.tabId)?.imageUrl === startUrl) {
        store.updateTab(tab.tabId, (current) => croppedTab(current, rect, url));
        endCrop();
      }
    } catch (error) {
      console.error('[screenshot] crop failed', errorText(error));
      setMessage(t('screenshot.editor.cropFailed'));
    } finally {
      setAction(undefined);
    }
  };

  const runOcr = async () => {
    const tab = activeRef.current;
    if (!tab?.imageUrl || ocrRunningRef.current || ocrSupport !== 'supported') return;
    const { tabId, imageUrl } = tab;
    setTool('textSelect');
    setOcrRunning(true);
    setMessage(undefined);
    // The answer goes to the tab and picture that asked, never to whatever
    // tab is active when it arrives, and is dropped if the picture changed.
    const settle = (change: (tab: ScreenshotTab) => ScreenshotTab) => {
      if (store.tab(tabId)?.imageUrl === imageUrl) store.updateTab(tabId, change);
    };
    try {
      const png = await imagePng(imageUrl);
      const result = ocrResultOf(await invokeCommand('ocr_screenshot_png_base64', { imagePngBase64: png }));
      const blank = result.text.trim() === '';
      settle((current) => ({ ...current, ocrResult: result, ocrError: blank ? t('screenshot.editor.ocrEmpty') : undefined }));
    } catch (error) {
      console.error('[screenshot] OCR failed', errorText(error));
      settle((current) => ({ ...current, ocrResult: undefined, ocrError: t('screenshot.editor.ocrFailed') }));
    } finally {
      setOcrRunning(false);
    }
  };

  const pressOcr = () => {
    if (tool === 'textSelect') setTool('select');
    else if (!hasLines(activeRef.current?.ocrResult)) void runOcr();
    else setTool('textSelect');
  };

  /** The finished picture, or undefined when there is none or it cannot be made. */
  const exported = async (): Promise<string | undefined> => {
    const tab = activeRef.current;
    try {
      const png = await exportPng(tab?.imageUrl, tab?.annotations ?? []);
      return png === '' ? undefined : png;
    } catch (error) {
      console.error('[screenshot] export failed', errorText(error));
      return undefined;
    }
  };

  const copy = async () => {
    if (actionRef.current) return;
    const png = await exported();
    if (png === undefined || actionRef.current) return;
    setAction('copy');
    setMessage(undefined);
    try {
      await invokeCommand('copy_screenshot_to_clipboard', { imagePngBase64: png });
      setMessage(t('screenshot.editor.copied'));
    } catch (error) {
      console.error('[screenshot] copy failed', errorText(error));
      setMessage(t('screenshot.editor.copyFailed'));
    } finally {
      setAction(undefined);
    }
  };

  const save = async (choosePath: boolean) => {
    if (actionRef.current) return;
    const png = await exported();
    if (png === undefined || actionRef.current) return;
    setAction(choosePath ? 'saveAs' : 'save');
    setMessage(undefined);
    try {
      let path: string | null = null;
      if (choosePath) {
        path = await currentWindow.saveDialog({
          title: t('screenshot.editor.saveAs'),
          defaultPath: await saveAsDefaultPath(),
          filters: [{ name: 'PNG', extensions: ['png'] }],
        });
        if (path === null) return;
      }
      const written = await invokeCommand('save_screenshot', { imagePngBase64: png, path });
      setMessage(fillPlaceholders(t('screenshot.editor.saved'), { path: String(written ?? '') }));
    } catch (error) {
      const reason = errorText(error);
      console.error('[screenshot] save failed', reason);
      // The user is told why, so that a setting to mend is found.
      setMessage(saveFailureMessage(reason, t));
    } finally {
      setAction(undefined);
    }
  };

  const copyOcrSelection = () => {
    const text = copiedSelection(window.getSelection()?.toString() ?? '');
    if (text === '') return;
    invokeCommand('copy_text_to_clipboard', { text }).then(
      () => setMessage(t('screenshot.editor.ocrCopied')),
      (error: unknown) => {
        console.error('[screenshot] copying the text failed', errorText(error));
        setMessage(t('screenshot.editor.copyFailed'));
      },
    );
  };

  // One capture-phase key handler, so Escape ends a crop before it can hide
  // the window, and Delete never reaches a text field's own editing.
  const keyState = useRef({ cropMode, endCrop, changeActive });
  keyState.current = { cropMode, endCrop, changeActive };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = keyState.current;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        if (state.cropMode) state.endCrop();
        else void hideCurrentWindow();
        return;
      }
      if (event.key !== 'Delete' && event.key !== 'Backspace') return;
      const tab = activeRef.current;
      if (!tab?.selectedId || editableTarget(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      state.changeActive(deleteSelected);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const hasImage = Boolean(active?.imageUrl);
  const busy = action !== undefined;
  const shownImage = active && stage && stage.url === active.imageUrl ? stage.image : undefined;
  const fit = active ? fitCanvas(stageSize, active.imageSize) : undefined;
  const cropBox = cropMode && crop.rect ? normalise(crop.rect) : undefined;
  const sizeValue = cropBox
    ? `${Math.round(cropBox.width)}:${Math.round(cropBox.height)}`
    : active && hasImage
      ? `${active.imageSize.w}:${active.imageSize.h}`
      : undefined;
  const sizeBadge = sizeValue === undefined ? undefined : `${t('common.size')}: ${sizeValue}`;
  const sizeTooltip = `${cropBox ? t('screenshot.editor.crop') : t('screenshot.editor.previewAlt')} ${t('common.size')}: ${sizeValue ?? ''}`;
  const ocrTooltip =
    ocrSupport === 'unsupported'
      ? t('screenshot.editor.ocrUnavailable')
      : ocrSupport === 'unknown'
        ? t('screenshot.editor.ocrChecking')
        : t('screenshot.editor.ocrSelectText');
  const loadText = store.loadMessage ? t(`screenshot.editor.${store.loadMessage}`) : t('screenshot.editor.loading');
  const ocrError = active?.ocrError ? translateKnownText(active.ocrError, OCR_ERROR_KEYS, t) : undefined;

  return (
    <div class="vn-page vn-screenshot-editor flex h-full flex-col" data-view="screenshot_editor">
      <WindowTitleBar windowLabel="screenshot_editor">
        <span class="vn-icon-badge">
          <Icon icon={imageIcon} size={16} />
        </span>
        <div class="flex min-w-0 flex-col">
          <span class="vn-text truncate text-sm font-semibold">{t('screenshot.editor.title')}</span>
          <span class="vn-label-desc truncate" style={{ marginTop: 0 }}>
            {t('screenshot.editor.subtitle')}
          </span>
        </div>
      </WindowTitleBar>
      {tabs.length > 0 && (
        <div class="vn-screenshot-tabs flex flex-wrap items-center gap-2" data-role="tabs">
          {tabsByCaptureTime(tabs).map((tab) => {
            const isActive = tab.tabId === active?.tabId;
            return (
              <div
                key={tab.tabId}
                class={`vn-btn-secondary vn-screenshot-tab max-w-[13rem] !gap-1 !py-1 !pr-1${isActive ? ' ring-2 ring-[var(--app-accent)]' : ' opacity-70'}`}
                data-tab-id={tab.tabId}
                data-active={isActive}
              >
                <button type="button" class="min-w-0 truncate" title={tab.title} onClick={() => store.setActive(tab.tabId)}>
                  {tab.title}
                </button>
                <button
                  type="button"
                  class="vn-btn-ghost h-5 w-5 shrink-0"
                  aria-label={t('screenshot.editor.closeTab')}
                  title={t('screenshot.editor.closeTab')}
                  data-role="close-tab"
                  onClick={() => intake.closeTab(tab.tabId)}
                >
                  <Icon icon={xIcon} size={12} />
                </button>
              </div>
            );
          })}
          <button type="button" class="vn-btn-ghost px-2 py-1 text-xs" data-role="close-all" onClick={() => intake.closeAll()}>
            {t('screenshot.editor.closeAllTabs')}
          </button>
        </div>
      )}
      <EditorToolbar
        tool={tool}
        color={color}
        strokeWidth={strokeWidth}
        cropMode={cropMode}
        cropping={action === 'crop'}
        applyDisabled={busy || !crop.rect}
        sizeBadge={sizeBadge}
        sizeTooltip={sizeTooltip}
        undoDisabled={!active || active.undoStack.length === 0 || ocrRunning}
        ocr={{ disabled: !hasImage || busy || ocrRunning || ocrSupport !== 'supported', running: ocrRunning, tooltip: ocrTooltip }}
        onTool={(next) => setTool(next)}
        onColor={setColor}
        onWidth={setStrokeWidth}
        onCropToggle={toggleCrop}
        onApply={() => void applyCrop()}
        onUndo={() => changeActive(undo)}
        onOcr={pressOcr}
      />
      <div ref={stageRef} class="vn-panel vn-screenshot-stage mx-4 flex flex-1 items-center justify-center overflow-hidden" data-role="stage">
        {active && shownImage && fit ? (
          <EditorStage
            tab={active}
            image={shownImage}
            fit={fit}
            tool={tool}
            color={color}
            strokeWidth={strokeWidth}
            cropMode={cropMode}
            crop={crop}
            ocrRunning={ocrRunning}
            onCrop={setCrop}
            onTab={changeActive}
            onTextCopy={copyOcrSelection}
          />
        ) : (
          <p class="vn-label-desc" data-role="load-message">
            {loadText}
          </p>
        )}
      </div>
      {(ocrRunning || ocrError) && (
        <div class="vn-panel-muted vn-panel-pad mx-4 mt-2 text-xs vn-text-secondary" data-role="ocr-status">
          {ocrRunning ? t('screenshot.editor.ocrRunning') : ocrError}
        </div>
      )}
      {/* The message has a line of its own and wraps: a failed save's reason
          names what to mend, so the whole of it is read, at every window size.
          Only a reason longer than any the program gives would scroll, and
          then the picture above and the buttons below stay in the window. */}
      <div class="vn-screenshot-footer" data-role="footer">
        <p class="vn-screenshot-message vn-text-secondary text-xs [overflow-wrap:anywhere]" role="status" data-role="message">
          {message}
        </p>
        <div class="flex flex-wrap items-center justify-end gap-2" data-role="actions">
          <button type="button" class="vn-btn-ghost whitespace-nowrap py-1.5 text-xs" data-role="close" onClick={() => void hideCurrentWindow()}>
            {t('common.close')}
          </button>
          <button type="button" class="vn-btn-secondary whitespace-nowrap" disabled={!hasImage || busy} data-role="save" onClick={() => void save(false)}>
            <Icon icon={downloadIcon} size={14} class="vn-screenshot-save-icon" />
            {action === 'save' ? t('screenshot.editor.saving') : t('screenshot.editor.save')}
          </button>
          <button type="button" class="vn-btn-secondary whitespace-nowrap" disabled={!hasImage || busy} data-role="save-as" onClick={() => void save(true)}>
            <Icon icon={downloadIcon} size={14} class="vn-screenshot-save-icon" />
            {action === 'saveAs' ? t('screenshot.editor.saving') : t('screenshot.editor.saveAs')}
          </button>
          <button type="button" class="vn-btn-primary whitespace-nowrap py-1.5 text-xs" disabled={!hasImage || busy} data-role="copy" onClick={() => void copy()}>
            <Icon icon={copyIcon} size={14} />
            {action === 'copy' ? t('screenshot.editor.copying') : t('screenshot.editor.copy')}
          </button>
        </div>
      </div>
    </div>
  );
}
