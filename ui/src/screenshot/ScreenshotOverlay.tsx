import type { JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText, invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import { toBytes } from '../runtime/bytes';
import { currentWindow } from '../runtime/window';
import { useI18n, useShownTextRetranslation } from '../runtime/i18n';
import {
  cursorFor,
  desktopSize,
  dragTo,
  HANDLES,
  handlePoint,
  hintPlacement,
  hitTest,
  normalise,
  pageSizeOf,
  selectionOf,
  sizeTagTop,
  toCaptureRect,
  TOOLBAR,
  toolbarPlacement,
  type DragOperation,
  type Selection,
  type Size,
} from './overlayGeometry';
import { regionCaptureOf, type RegionCapture } from './regionCapture';
import { saveAsDefaultPath } from './saveAsPath';
import { isSaveFailure, saveFailureMessage, saveFailureRetranslation } from './saveFailure';

type Phase = 'idle' | 'drawing' | 'adjusting';
type Action = 'edit' | 'copy' | 'saveAs';

const WINDOW_CLASS = 'screenshot-overlay-window';
const MESSAGE_KEYS = [
  'screenshot.overlay.tooSmall',
  'screenshot.overlay.adjust',
  'screenshot.overlay.capturing',
  'screenshot.overlay.failed',
] as const;

const ACTION_COMMANDS: Record<Action, string> = {
  edit: 'capture_region_and_open_editor',
  copy: 'capture_region_and_copy_to_clipboard',
  saveAs: 'capture_region_and_save_to_disk',
};

/** The frozen image as an object URL the page owns, or undefined. */
function backgroundUrlOf(answer: unknown): string | undefined {
  const bytes = toBytes(answer);
  if (!bytes || bytes.length === 0) return undefined;
  return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
}

/**
 * The full-desktop overlay of a region capture. Every answer that arrives
 * after an await is checked against the capture it was asked for, so a late
 * answer never acts on a newer capture or on a page that has gone.
 */
export function ScreenshotOverlay() {
  const { t } = useI18n();
  const pageRef = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);
  const captureRef = useRef<RegionCapture | undefined>(undefined);
  const backgroundRef = useRef<string | undefined>(undefined);
  const backgroundRequest = useRef(0);
  const busyRef = useRef(false);
  const dragRef = useRef<DragOperation | undefined>(undefined);
  const selectionRef = useRef<Selection | undefined>(undefined);
  const phaseRef = useRef<Phase>('idle');

  const [capture, setCapture] = useState<RegionCapture | undefined>(undefined);
  const [background, setBackground] = useState<string | undefined>(undefined);
  const [selection, setSelectionState] = useState<Selection | undefined>(undefined);
  const [phase, setPhaseState] = useState<Phase>('idle');
  const [cursor, setCursor] = useState('crosshair');
  const [message, setMessage] = useState<string | undefined>(undefined);
  const [busy, setBusyState] = useState(false);

  const toolbarRef = useRef<HTMLDivElement>(null);
  const [toolbarSize, setToolbarSize] = useState<Size>(TOOLBAR);
  useLayoutEffect(() => {
    const element = toolbarRef.current;
    if (!element) return;
    const width = element.offsetWidth;
    const height = element.offsetHeight;
    if (width > 0 && height > 0 && (width !== toolbarSize.width || height !== toolbarSize.height)) {
      setToolbarSize({ width, height });
    }
  });

  // The hint and the size tag as drawn: the hint moves to a corner where it
  // covers neither the size tag nor the tool bar.
  const hintRef = useRef<HTMLDivElement>(null);
  const sizeTagRef = useRef<HTMLDivElement>(null);
  const [hintSize, setHintSize] = useState<Size>({ width: 0, height: 0 });
  const [sizeTagSize, setSizeTagSize] = useState<Size>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const measure = (element: HTMLElement | null, kept: Size, keep: (size: Size) => void) => {
      const width = element?.offsetWidth ?? 0;
      const height = element?.offsetHeight ?? 0;
      if (width !== kept.width || height !== kept.height) keep({ width, height });
    };
    measure(hintRef.current, hintSize, setHintSize);
    measure(sizeTagRef.current, sizeTagSize, setSizeTagSize);
  });

  const messageRef = useRef(message);
  messageRef.current = message;
  useShownTextRetranslation(() => [
    { get: () => messageRef.current, set: (value: string) => setMessage(value), keys: MESSAGE_KEYS },
    ...saveFailureRetranslation(
      () => messageRef.current,
      (value: string) => setMessage(value),
    ),
  ]);

  const setSelection = (next: Selection | undefined) => {
    selectionRef.current = next;
    setSelectionState(next);
  };
  const setPhase = (next: Phase) => {
    phaseRef.current = next;
    setPhaseState(next);
  };
  const setBusy = (next: boolean) => {
    busyRef.current = next;
    setBusyState(next);
  };
  const showBackground = (url: string | undefined) => {
    if (backgroundRef.current) URL.revokeObjectURL(backgroundRef.current);
    backgroundRef.current = url;
    setBackground(url);
  };
  const stillShowing = (held: RegionCapture) => mounted.current && captureRef.current === held;

  const loadBackground = (held: RegionCapture) => {
    backgroundRequest.current += 1;
    const request = backgroundRequest.current;
    invokeCommand('get_region_capture_background', { captureId: held.captureId })
      .then(backgroundUrlOf, () => undefined)
      .then((url) => {
        if (!stillShowing(held) || request !== backgroundRequest.current) {
          if (url) URL.revokeObjectURL(url);
          return;
        }
        showBackground(url);
      });
  };

  const accept = (payload: unknown) => {
    const next = regionCaptureOf(payload);
    if (!next || !mounted.current) return;
    const held = captureRef.current;
    if (held && next.captureId <= held.captureId) return;
    captureRef.current = next;
    setCapture(next);
    setBusy(false);
    setSelection(undefined);
    dragRef.current = undefined;
    setMessage(undefined);
    setPhase('idle');
    setCursor('crosshair');
    showBackground(undefined);
    loadBackground(next);
  };

  useEffect(() => {
    mounted.current = true;
    const roots = [document.documentElement, document.body];
    for (const root of roots) root.classList.add(WINDOW_CLASS);
    currentWindow.setShadow(false).catch(() => undefined);
    currentWindow.setBackgroundColor('#00000000').catch(() => undefined);
    const reportEarly = (what: string, error: unknown) => {
      if (!captureRef.current) console.error(what, errorText(error));
    };
    const registration = listenEvent('screenshot-overlay-opened', ({ payload }) => accept(payload));
    const stop = subscription(registration);
    registration
      .then(() => invokeCommand('get_region_capture_state'))
      .then(accept, (error: unknown) => reportEarly('reading the region capture failed', error));
    return () => {
      mounted.current = false;
      stop();
      for (const root of roots) root.classList.remove(WINDOW_CLASS);
      if (backgroundRef.current) URL.revokeObjectURL(backgroundRef.current);
      backgroundRef.current = undefined;
    };
  }, []);

  const measuredPage = (held: RegionCapture): Size => {
    const element = pageRef.current;
    return pageSizeOf(
      { width: element?.clientWidth ?? 0, height: element?.clientHeight ?? 0 },
      held.bounds,
      held.scale,
    );
  };

  const pointOf = (event: PointerEvent | MouseEvent) => {
    const rect = pageRef.current?.getBoundingClientRect();
    return { x: event.clientX - (rect?.left ?? 0), y: event.clientY - (rect?.top ?? 0) };
  };

  const onPointerDown = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || busyRef.current || !captureRef.current) return;
    const point = pointOf(event);
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setMessage(undefined);
    const current = selectionRef.current;
    const hit = phaseRef.current === 'adjusting' && current ? hitTest(normalise(current), point.x, point.y) : null;
    if (current && hit) {
      const origin = selectionOf(normalise(current));
      dragRef.current =
        hit === 'move' ? { kind: 'move', start: point, origin } : { kind: 'resize', start: point, origin, handle: hit };
      setCursor(cursorFor(hit));
      return;
    }
    dragRef.current = { kind: 'new', start: point };
    setSelection({ x1: point.x, y1: point.y, x2: point.x, y2: point.y });
    setPhase('drawing');
    setCursor('crosshair');
  };

  const onPointerMove = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    const point = pointOf(event);
    const operation = dragRef.current;
    if (operation) {
      setSelection(dragTo(operation, point.x, point.y));
      return;
    }
    const current = selectionRef.current;
    if (phaseRef.current === 'adjusting' && current) {
      setCursor(cursorFor(hitTest(normalise(current), point.x, point.y)));
    } else {
      setCursor('crosshair');
    }
  };

  const endDrag = (event: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    const operation = dragRef.current;
    if (!operation) return;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    dragRef.current = undefined;
    const current = selectionRef.current;
    if (current) setSelection(selectionOf(normalise(current)));
    if (current || operation.kind === 'new') {
      setPhase('adjusting');
      setMessage(t('screenshot.overlay.adjust'));
      setCursor('move');
    }
  };

  const onPointerLeave = () => {
    if (dragRef.current) return;
    setCursor(phaseRef.current === 'drawing' ? 'crosshair' : 'default');
  };

  const cancel = () => {
    const held = captureRef.current;
    if (busyRef.current || !held) return;
    setBusy(true);
    invokeCommand('cancel_region_capture', { captureId: held.captureId }).catch((error: unknown) => {
      if (!stillShowing(held)) return;
      console.error('cancelling the region capture failed', errorText(error));
      setBusy(false);
      setMessage(t('screenshot.overlay.failed'));
    });
  };

  const act = async (action: Action) => {
    const held = captureRef.current;
    if (busyRef.current || !held) return;
    setBusy(true);
    dragRef.current = undefined;
    const current = selectionRef.current;
    const rect = current ? toCaptureRect(normalise(current), held.bounds, measuredPage(held)) : undefined;
    if (rect === undefined) {
      setBusy(false);
      return;
    }
    if (rect === 'tooSmall') {
      setMessage(t('screenshot.overlay.tooSmall'));
      setBusy(false);
      return;
    }
    let loweredWindow = false;
    // Every way out short of success brings the window back to the front:
    // the overlay is still modal over the desktop and must not sink.
    const giveBack = () => {
      if (loweredWindow) {
        currentWindow.setAlwaysOnTop(true).catch(() => undefined);
        currentWindow.setFocus().catch(() => undefined);
      }
      setBusy(false);
    };
    try {
      let path: string | undefined;
      if (action === 'saveAs') {
        const defaultPath = await saveAsDefaultPath();
        if (!stillShowing(held)) return;
        loweredWindow = true;
        await currentWindow.setAlwaysOnTop(false).catch(() => undefined);
        if (!stillShowing(held)) return;
        const chosen = await currentWindow.saveDialog({
          title: t('screenshot.overlay.saveAs'),
          defaultPath,
          filters: [{ name: 'PNG', extensions: ['png'] }],
        });
        if (!stillShowing(held)) return;
        if (chosen === null) {
          giveBack();
          return;
        }
        path = chosen;
      }
      setMessage(t('screenshot.overlay.capturing'));
      const args: Record<string, unknown> = { ...rect, captureId: held.captureId };
      if (path !== undefined) args.path = path;
      await invokeCommand(ACTION_COMMANDS[action], args);
      // Success: the back end closes the window; busy stays until it does.
    } catch (error) {
      if (!stillShowing(held)) return;
      const reason = errorText(error);
      console.error('the region capture action failed', reason);
      // The capture worked when the file could not be written: say so, and why.
      setMessage(action === 'saveAs' && isSaveFailure(reason) ? saveFailureMessage(reason, t) : t('screenshot.overlay.failed'));
      giveBack();
    }
  };

  const actRef = useRef(act);
  actRef.current = act;
  const cancelRef = useRef(cancel);
  cancelRef.current = cancel;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const isEnter = event.key === 'Enter';
      const isEscape = event.key === 'Escape';
      if (!isEnter && !isEscape) return;
      if (event.repeat) {
        event.preventDefault();
        return;
      }
      if (isEscape) {
        event.preventDefault();
        cancelRef.current();
        return;
      }
      if (!selectionRef.current) return;
      const target = event.target as Element | null;
      if (target && typeof target.closest === 'function' && target.closest('button')) return;
      event.preventDefault();
      void actRef.current('edit');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const box = selection ? normalise(selection) : undefined;
  const page = capture ? measuredPage(capture) : { width: 0, height: 0 };
  const shown = box && box.width > 0 && box.height > 0;
  const size = capture && box ? desktopSize(box, capture.bounds, page) : undefined;
  const toolbar = box && phase === 'adjusting' ? toolbarPlacement(box, page, toolbarSize) : undefined;
  const sizeTag = shown && box && size ? { left: box.left, top: sizeTagTop(box, toolbar?.top), ...sizeTagSize } : undefined;
  const hintAt = hintPlacement(hintSize, [...(sizeTag ? [sizeTag] : []), ...(toolbar ? [{ ...toolbar, ...toolbarSize }] : [])], page);
  const stop = (event: Event) => event.stopPropagation();

  return (
    <div
      ref={pageRef}
      class="vn-screenshot-overlay-page"
      data-view="screenshot_overlay"
      style={{ cursor }}
      aria-busy={busy}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onPointerLeave={onPointerLeave}
      onContextMenu={(event) => {
        event.preventDefault();
        cancel();
      }}
    >
      {background && <img class="vn-screenshot-overlay-background" src={background} alt="" draggable={false} />}
      {shown && box && (
        <div
          class="vn-screenshot-selection"
          style={{ left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` }}
        />
      )}
      {shown &&
        box &&
        phase === 'adjusting' &&
        HANDLES.map((handle) => {
          const point = handlePoint(box, handle);
          return (
            <div
              key={handle}
              class="vn-screenshot-handle"
              data-handle={handle}
              style={{ left: `${point.x}px`, top: `${point.y}px` }}
            />
          );
        })}
      {sizeTag && size && (
        <div ref={sizeTagRef} class="vn-screenshot-size-tag" style={{ left: `${sizeTag.left}px`, top: `${sizeTag.top}px` }}>
          {`${size.width} × ${size.height}`}
        </div>
      )}
      <div ref={hintRef} class="vn-screenshot-hint" style={{ left: `${hintAt.left}px`, top: `${hintAt.top}px` }}>
        <div>{t('screenshot.overlay.hint')}</div>
        {message && <div role="status">{message}</div>}
      </div>
      {toolbar && (
        <div
          ref={toolbarRef}
          class="vn-screenshot-confirm-group"
          style={{ left: `${toolbar.left}px`, top: `${toolbar.top}px` }}
          onPointerDown={stop}
          onPointerUp={stop}
        >
          <button type="button" class="vn-screenshot-copy-quiet" disabled={busy} onClick={() => void act('saveAs')}>
            {t('screenshot.overlay.saveAs')}
          </button>
          <button type="button" class="vn-screenshot-copy-quiet" disabled={busy} onClick={() => void act('copy')}>
            {t('screenshot.overlay.copyToClipboard')}
          </button>
          <button type="button" class="vn-screenshot-confirm-context" disabled={busy} onClick={() => void act('edit')}>
            {t('screenshot.overlay.confirm')}
          </button>
        </div>
      )}
    </div>
  );
}
