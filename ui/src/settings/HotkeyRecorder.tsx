// A shortcut field: shows a stored hotkey and records a new one from the back
// end's capture (events and polling) and from the page's own key events,
// whichever delivers a usable combination first.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Icon } from '../components/Icon';
import { xIcon } from '../components/icons';
import { errorText, invokeCommand, listenEvent, subscription } from '../runtime/bridge';
import {
  EMPTY_HOTKEY,
  formatHotkey,
  hotkeyFromCaptured,
  hotkeyFromKeyboardEvent,
  hotkeyParts,
  isModifierKeyEvent,
  normalizeHotkey,
  type CapturedHotkey,
  type HotkeySpec,
} from '../runtime/hotkeys';
import { translateKnownText, useI18n } from '../runtime/i18n';
import { fillPlaceholders } from '../runtime/texts';
import { controlShield } from './blocks';
import { keyboardIcon, trashIcon } from './icons';
import { SLOT_LABEL_KEYS } from './hotkeySlots';
import { useRecorderScope } from './recorderScope';

const POLL_EVERY_MS = 80;
// The back end gives up a capture after 15 s without telling the page.
const RECORDING_LIMIT_MS = 15_000;

export interface HotkeyRecorderProps {
  value: HotkeySpec;
  onChange: (value: HotkeySpec) => void;
  disabled?: boolean;
  modifiersOnly?: boolean;
  allowWin?: boolean;
  emptyLabel?: string;
  hint?: string;
  compact?: boolean;
  /** The label of the slot that already uses the candidate, or null. */
  conflictCheck?: (candidate: HotkeySpec) => string | null;
  /** Why the stored chord does not work on this desktop, when it does not. */
  notice?: string;
  /**
   * Asked before a new chord is stored: the text key of why this desktop
   * cannot serve it (the old chord is then kept), or null.
   */
  refusalCheck?: (candidate: HotkeySpec) => Promise<string[] | null>;
  name?: string;
}

// A refusal is kept as text keys and the chord, so it follows a language change too.
type RecorderError = { clashingSlot: string } | { text: string } | { refusal: string[]; chord: string };
const SLOT_LABEL_TEXT_KEYS = Object.values(SLOT_LABEL_KEYS);

export function HotkeyRecorder(props: HotkeyRecorderProps) {
  const { t } = useI18n();
  const scope = useRecorderScope();
  const { value, disabled = false, allowWin = false, compact = false } = props;
  const [recording, setRecording] = useState(false);
  const [previewParts, setPreviewParts] = useState<string[]>([]);
  // A clash is kept as the slot's name and worded at each render, so the
  // message follows a language change; a back end's text is shown as given.
  const [error, setError] = useState<RecorderError | null>(null);

  // Three sources race to finish a recording; these refs are what they check,
  // so the first one to commit disarms the others at once.
  const armed = useRef(false);
  const startPending = useRef(false);
  const lastModifiers = useRef<HotkeySpec | null>(null);
  const latestProps = useRef(props);
  latestProps.current = props;

  const endRecording = () => {
    armed.current = false;
    startPending.current = false;
    lastModifiers.current = null;
    setRecording(false);
    setPreviewParts([]);
    scope.release(endLocally);
  };
  const cancelCapture = () => invokeCommand('cancel_hotkey_capture').catch(() => undefined);
  // Another recorder of the page took over the back end's capture: stop
  // here without a cancel, which would end the new capture. One function
  // for the recorder's whole life, so the page scope can tell it apart.
  const endRef = useRef(endRecording);
  endRef.current = endRecording;
  const endLocally = useRef(() => endRef.current()).current;

  const shownPartsOf = (candidate: Partial<HotkeySpec>) => hotkeyParts(normalizeHotkey(candidate, { allowWin: latestProps.current.allowWin === true }));

  const commit = (candidate: HotkeySpec) => {
    if (!armed.current) return;
    const normalized = normalizeHotkey(candidate, { allowWin: latestProps.current.allowWin === true });
    if (hotkeyParts(normalized).length === 0) return;
    const clash = latestProps.current.conflictCheck?.(normalized) ?? null;
    if (clash !== null) {
      setError({ clashingSlot: clash });
      endRecording();
      void cancelCapture();
      return;
    }
    setError(null);
    endRecording();
    const { refusalCheck, onChange } = latestProps.current;
    // The new chord is saved before the capture ends, as without a check.
    const save = () => {
      onChange(normalized);
      void cancelCapture();
    };
    if (!refusalCheck) {
      save();
      return;
    }
    // A check that cannot be made stores the chord: the field then tells
    // what the desktop did with it.
    refusalCheck(normalized).then((refusal) => {
      if (refusal === null) {
        save();
        return;
      }
      setError({ refusal, chord: formatHotkey(normalized) });
      void cancelCapture();
    }, save);
  };

  const showPreview = (record: CapturedHotkey | null | undefined) => {
    if (!armed.current || !record) return;
    const parts = shownPartsOf(hotkeyFromCaptured(record));
    if (parts.length > 0) setPreviewParts(parts);
  };

  const cancel = () => {
    endRecording();
    void cancelCapture();
  };

  const start = () => {
    if (latestProps.current.disabled) return;
    setError(null);
    setPreviewParts([]);
    lastModifiers.current = null;
    startPending.current = true;
    scope.claim(endLocally);
    const command = latestProps.current.modifiersOnly ? 'begin_modifier_hotkey_capture' : 'begin_hotkey_capture';
    invokeCommand(command).then(
      () => {
        if (!startPending.current) return;
        armed.current = true;
        setRecording(true);
      },
      (error: unknown) => {
        console.error('Failed to start hotkey capture', errorText(error));
        setError({ text: errorText(error) });
        endRecording();
      },
    );
  };

  const clear = () => {
    if (latestProps.current.disabled) return;
    latestProps.current.onChange(normalizeHotkey(EMPTY_HOTKEY, { allowWin: latestProps.current.allowWin === true }));
    if (armed.current) cancel();
  };

  // Back-end events, for the recorder's whole life.
  useEffect(() => {
    const stops = [
      subscription(listenEvent('hotkey-recorded', ({ payload }) => commit(hotkeyFromCaptured(payload as CapturedHotkey)))),
      subscription(listenEvent('hotkey-capture-preview', ({ payload }) => showPreview(payload as CapturedHotkey))),
    ];
    return () => {
      for (const stop of stops) stop();
      if (armed.current || startPending.current) {
        armed.current = false;
        startPending.current = false;
        scope.release(endLocally);
        void cancelCapture();
      }
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // While recording: polling, the page's keys, and the ways a capture ends
  // unseen. Set up as the recording shows, not a frame later, so a key
  // pressed at once is not missed.
  useLayoutEffect(() => {
    if (!recording) return undefined;
    const poll = () => {
      invokeCommand<CapturedHotkey | null>('get_hotkey_capture_preview').then(showPreview, () => undefined);
      invokeCommand<CapturedHotkey | null>('take_hotkey_capture_result').then(
        (result) => {
          if (result) commit(hotkeyFromCaptured(result));
        },
        () => undefined,
      );
    };
    poll();
    const pollTimer = setInterval(poll, POLL_EVERY_MS);
    const limitTimer = setTimeout(cancel, RECORDING_LIMIT_MS);

    const onKeyDown = (event: KeyboardEvent) => {
      if (!armed.current || event.repeat) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') {
        cancel();
        return;
      }
      if (isModifierKeyEvent(event)) {
        const held = normalizeHotkey(
          { ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey, win: event.metaKey },
          { allowWin: latestProps.current.allowWin === true },
        );
        if (hotkeyParts(held).length > 0) {
          lastModifiers.current = held;
          setPreviewParts(hotkeyParts(held));
        }
        return;
      }
      const candidate = hotkeyFromKeyboardEvent(event);
      // A key the page cannot name by its virtual-key code would be shown but
      // not stored; the back end's capture reports its real code.
      if (candidate.vk === 0 && candidate.scanCode === 0) return;
      commit(candidate);
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (!armed.current || !latestProps.current.modifiersOnly || event.repeat) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.key === 'Escape') return;
      const candidate =
        lastModifiers.current ??
        normalizeHotkey({ ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey, win: event.metaKey });
      if (hotkeyParts(candidate).length > 0) commit(candidate);
    };
    // Leaving the window ends the back end's capture without a word to us.
    const onBlur = () => cancel();
    const onHidden = () => {
      if (document.visibilityState === 'hidden') cancel();
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('blur', onBlur);
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      clearInterval(pollTimer);
      clearTimeout(limitTimer);
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp, true);
      window.removeEventListener('blur', onBlur);
      document.removeEventListener('visibilitychange', onHidden);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recording]);

  const shown = normalizeHotkey(value, { allowWin });
  const errorMessage = error === null ? null : 'text' in error ? error.text
    : 'refusal' in error ? error.refusal.map((key) => fillPlaceholders(t(key), { chord: error.chord })).join(' ')
    : fillPlaceholders(t('settings.hotkey.duplicate'), { slot: translateKnownText(error.clashingSlot, SLOT_LABEL_TEXT_KEYS, t) });
  // Until a key is held the field asks for one in words: a request, not a
  // key, so it is not cut to a key chip's width.
  const asking = recording && previewParts.length === 0;
  const parts = recording ? previewParts : hotkeyParts(shown);
  const emptyLabel = props.emptyLabel ?? t('settings.hotkey.empty');
  const chips = asking ? (
    <span class="vn-hotkey-recorder__request">{t('settings.hotkey.recording')}</span>
  ) : parts.length > 0 ? (
    parts.map((part, index) => (
      <span key={`${index}-${part}`} class="vn-kbd max-w-[10rem] truncate">
        {part}
      </span>
    ))
  ) : (
    <span class="vn-kbd opacity-60">{emptyLabel}</span>
  );

  const actions = (
    <div class="vn-hotkey-recorder__actions">
      <button type="button" class="vn-btn-secondary" disabled={disabled} onClick={start} data-action="record" {...controlShield}>
        <Icon icon={keyboardIcon} size={14} />
        <span>{t('settings.hotkey.record')}</span>
      </button>
      {recording ? (
        <button type="button" class="vn-btn-ghost px-3 py-1.5 text-xs font-semibold" onClick={cancel} data-action="cancel" {...controlShield}>
          <Icon icon={xIcon} size={14} />
          <span>{t('settings.hotkey.cancel')}</span>
        </button>
      ) : null}
      <button type="button" class="vn-btn-ghost px-3 py-1.5 text-xs font-semibold" disabled={disabled} onClick={clear} data-action="clear" {...controlShield}>
        <Icon icon={trashIcon} size={14} />
        <span>{t('settings.hotkey.clear')}</span>
      </button>
    </div>
  );

  const display = compact ? (
    <div class={`vn-hotkey-recorder__display${recording ? ' is-recording' : ''}`} aria-live="polite">
      {chips}
    </div>
  ) : (
    <button
      type="button"
      class={`vn-input vn-hotkey-recorder__display flex items-center gap-2${recording ? ' is-recording ring-2 ring-[var(--app-accent)]' : ''}`}
      aria-live="polite"
      disabled={disabled}
      onClick={start}
      {...controlShield}
    >
      <Icon icon={keyboardIcon} size={16} />
      {chips}
    </button>
  );

  return (
    <div class="vn-hotkey-recorder" data-hotkey={props.name} data-recording={recording ? 'true' : 'false'}>
      {display}
      {actions}
      {props.hint ? <div class="vn-hotkey-recorder__hint">{props.hint}</div> : null}
      {props.notice && !recording ? (
        <div class="w-full text-xs text-[var(--app-warning-text)]" role="status" data-hotkey-notice>
          {props.notice}
        </div>
      ) : null}
      {errorMessage !== null ? (
        <div class="w-full text-xs text-[var(--app-danger)]" role="alert" data-hotkey-error>
          {errorMessage}
        </div>
      ) : null}
    </div>
  );
}
