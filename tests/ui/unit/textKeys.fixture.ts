// Every text key the pages use, group by group, and the keys the German and
// Spanish tables leave to English. The tables must hold exactly these.
export const KEY_GROUPS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['updates', ['title', 'availableTitle', 'currentVersion', 'availableVersion', 'schedule', 'directory', 'safety', 'check', 'install', 'later', 'checked', 'deferredUntil', 'defer_failed', 'idle', 'checking', 'current', 'available', 'downloading', 'installing', 'installer_started', 'check_failed', 'download_failed', 'install_failed', 'unsafe_location', 'busy', 'unavailable']],
  ['assistance', ['title', 'localOnly', 'idle', 'waiting_release', 'capturing', 'checking', 'pasting', 'paste_sent', 'unchanged', 'release_timeout', 'capture_failed', 'target_changed', 'unsafe_answer', 'account_required', 'request_failed', 'statusUnavailable', 'learnedTitle', 'learnedHint', 'keepWord', 'removed', 'saved', 'loadFailed', 'undo', 'forget', 'diagnosticTitle', 'diagnosticHint', 'runCheck', 'checkingDevice', 'checkFailed', 'ready', 'notReady', 'captureActive', 'voiceActive', 'replacementActive', 'aiDisabled', 'watchdogDisabled', 'noConflicts', 'conflicts', 'scopeHint', 'advanced']],
  ['common', ['next', 'back', 'finish', 'apply', 'size', 'close', 'minimize', 'theme', 'themeLight', 'themeDark', 'themeSystem', 'language']],
  ['languages', ['en', 'ru', 'de', 'es']],
  ['onboarding', ['welcome', 'stepLanguage', 'stepLanguageHint', 'stepIntro', 'bulletAutoswitch', 'bulletHotkeys', 'bulletClipboard', 'bulletVoice', 'voiceEnable', 'voiceEnableHint']],
  ['editor', ['title', 'language', 'inputTitle', 'taskTitle', 'taskHint', 'placeholder', 'instructionPlaceholder', 'inputFocus', 'fromClipboard', 'statusReady', 'statusProcessing', 'statusDone', 'statusError', 'statusEmpty', 'statusNothingPaste', 'statusPasteReady', 'statusHistoryEmpty', 'statusHotkeyLoaded', 'statusHistoryLoaded', 'statusClipboardLoaded', 'statusClipboardFailed', 'statusAccountRequired', 'statusAccountConnected', 'statusTokensLow', 'accountRequiredTitle', 'accountRequiredBody', 'tokensLowTitle', 'tokensLowBody', 'accountLoginAuto', 'accountLoginWaiting', 'openAccountSettings', 'process', 'history']],
  ['editor.quick', ['fix', 'shorten', 'translate', 'improve', 'explain', 'simplify']],
  ['editor.outputLanguages', ['ru', 'en', 'es', 'de']],
  ['editor.historyActions', ['spellCheck', 'styleRewrite', 'translate', 'shorten', 'expand', 'titles', 'explain', 'simplify', 'edit']],
  ['history', ['searchPlaceholder', 'clearSearch', 'time', 'type', 'preview', 'content', 'text', 'image', 'noEntriesFound', 'selectPreview', 'thumbnailAlt', 'previewAlt', 'deleteEntry', 'noPng', 'loading', 'imageMissing', 'loadingPreview']],
  ['voice', ['title', 'subtitleTemplate', 'partialTitle', 'partialOnDisk', 'resumeDownload', 'readyTitle', 'readyDesc', 'readyJustDownloadedTitle', 'readyJustDownloadedHint', 'requiredTitle', 'downloadStatus', 'downloadPreparing', 'downloadAverageSpeed', 'downloadRemaining', 'downloading', 'ready', 'notStarted', 'notNow', 'close', 'downloadModel', 'alreadyInstalled', 'downloadStageDownloading', 'downloadStageResuming', 'downloadStageExtracting', 'downloadSizeUnknown', 'enabledAfterDownload', 'installNoticeTitle', 'installNoticeHowTo', 'installNoticePause', 'installNoticePrivacy', 'installNoticeClose', 'downloadFailed']],
  ['notice', ['kicker', 'voiceTitle', 'voiceBody', 'voiceHint', 'correctionTitle', 'correctionBody', 'correctionHint', 'hotkeyLabel', 'close']],
  ['screenshot.overlay', ['hint', 'adjust', 'confirm', 'saveAs', 'copyToClipboard', 'tooSmall', 'capturing', 'failed']],
  ['screenshot.editor', ['title', 'subtitle', 'color', 'strokeWidth', 'undo', 'crop', 'cropTooSmall', 'cropFailed', 'textPrompt', 'previewAlt', 'loading', 'empty', 'loadFailed', 'closeTab', 'closeAllTabs', 'copy', 'copying', 'copied', 'copyFailed', 'save', 'saveAs', 'saving', 'saved', 'saveFailed', 'ocrRunning', 'ocrChecking', 'ocrUnavailable', 'ocrCopied', 'ocrFailed', 'ocrEmpty', 'ocrSelectText', 'cropping']],
  ['screenshot.editor.tools', ['select', 'textSelect', 'rect', 'ellipse', 'arrow', 'line', 'text']],
  ['settings', ['title', 'buildNumber', 'startup', 'launchOnStartup', 'launchOnStartupDesc', 'startInTray', 'startInTrayDesc', 'showSettingsOnStartup', 'showSettingsOnStartupDesc', 'account', 'accountSiteLogin', 'accountSiteLoginDesc', 'accountLoginThroughSite', 'accountLoginWaiting', 'apiToken', 'apiTokenDesc', 'apiTokenPlaceholder', 'accountProfile', 'accountProfileDesc', 'accountProfileLoaded', 'accountTokenMissing', 'accountLogin', 'accountEmail', 'accountPlan', 'accountTokensLeft', 'accountTokensUsed', 'accountPeriod', 'refresh', 'voiceDictation', 'voiceEnabled', 'voiceEnabledDesc', 'voiceHotkey', 'voiceHotkeyDesc', 'voiceSounds', 'voiceSoundsDesc', 'voiceRestoreClipboard', 'voiceRestoreClipboardDesc', 'voiceLiveMode', 'voiceLiveModeDesc', 'voiceModelTitle', 'voiceModelInstalled', 'voiceModelMissing', 'voiceModelRecording', 'voiceModelDownloading', 'voiceModelHint', 'voiceModelDownload', 'voiceModelDownloadingBtn', 'voiceModelRequiredPrompt', 'voiceModelDownloadFailed', 'saveSettingsFailed', 'keyReplacementKeysRequired', 'textReplacementRequired', 'dictionaryAddFailed', 'dictionaryRemoveFailed', 'watchdog', 'watchdogDesc', 'accessibility', 'accessibilityDesc', 'capslock', 'capslockDesc', 'autoswitch', 'autoswitchDesc', 'accidentalShiftCorrection', 'accidentalShiftCorrectionDesc', 'autoswitchTerminals', 'autoswitchTerminalsDesc', 'aiHotkeys', 'aiHotkeysDesc', 'systemHotkeys', 'systemHotkeysDesc', 'clipboardHotkeys', 'clipboardHotkeysDesc', 'clipboardHistoryHotkey', 'clipboardHistoryHotkeyDesc', 'macHotkeys', 'macHotkeysDesc', 'chromeHotkeys', 'chromeHotkeysDesc', 'blockTouchpad', 'mouseSide', 'mouseSideDesc', 'horizontalWheel', 'horizontalWheelDesc', 'clipboardHistory', 'clipboardHistoryDesc', 'utmCleanup', 'utmCleanupDesc', 'trimQuery', 'trimQueryDesc', 'coreProtection', 'keyBindings', 'inputDevices', 'memoryManagement', 'hookRemaps', 'hookRemapsDesc', 'altYDesc', 'altNDesc', 'blockTouchpadAdmin']],
  ['settings.tabs', ['account', 'general', 'voice', 'keyboard', 'replacements', 'textReplacements', 'dictionaries', 'mouse', 'clipboard', 'health', 'tests', 'screenshots']],
  ['settings.screenshots', ['title', 'enabled', 'enabledDesc', 'hotkeyEnabled', 'hotkeyEnabledDesc', 'hotkey', 'hotkeyDesc', 'hotkeyNotSet', 'hotkeyUseVkOnly', 'copy', 'copyDesc', 'save', 'saveDesc', 'folder', 'folderDesc', 'folderPlaceholder', 'tryCapture']],
  ['settings.hotkey', ['empty', 'recording', 'record', 'cancel', 'clear', 'modifierOnlyHint', 'comboHint', 'duplicate']],
  ['settings.hotkey.slots', ['voice', 'altY', 'altN', 'screenshot', 'clipboardHistory']],
  ['settings.keyReplacements', ['title', 'hint', 'keyboard', 'mouse', 'addTitle', 'add', 'description', 'remove', 'deviceKeyboard', 'deviceMouse']],
  ['settings.keyReplacements.modifiers', ['Alt', 'Ctrl', 'Win', 'Shift', 'Mouse']],
  ['settings.textReplacements', ['title', 'hint', 'zheLabel', 'zheDesc', 'source', 'target', 'description', 'search', 'empty', 'add', 'remove']],
  ['settings.dictionaries', ['newWordRu', 'newWordEn', 'search', 'russian', 'english', 'noWords', 'limitHint']],
  ['settings.tests', ['title', 'hintLive', 'hintTextReplace', 'recording', 'recordingStarted', 'copyAllLogs', 'copiedAll', 'focusVelutrinWarning', 'replacementStuck', 'resetSession', 'fgWindow', 'refresh', 'clearBuffer', 'reloadDicts', 'debugOn', 'debugOff', 'stateTitle', 'loading', 'configEnabled', 'moduleEnabled', 'hookEnabled', 'buffer', 'fgLang', 'pending', 'flags', 'lastCommit', 'logPaths', 'previewTitle', 'previewHint', 'previewPlaceholder', 'previewRun', 'preview', 'previewSwitch', 'previewReason', 'sessionLog', 'logEmpty', 'liveHint', 'errorsTitle', 'yes', 'no', 'error', 'hintConfigHookMismatch', 'hintEnabledStale', 'hintReplacementActive', 'hintSuppressed']],
  ['settings.tests.reason', ['empty_word', 'no_conversion', 'same_after_conversion', 'mixed_or_unknown_script', 'would_auto_switch', 'would_keep_layout']],
  ['settings.health', ['loading', 'loadingStatus', 'hooksHealthy', 'hooksAttention', 'diagnostics', 'allOk', 'attentionRequired', 'userIdle', 'lastSlowCallback', 'hookHeld', 'by', 'windowUnresponsive', 'reinstalling', 'reinstallNow', 'reinstallHint', 'keyboard', 'mouse', 'offline', 'live', 'stalled', 'lastJustNow', 'lastAgo', 'events', 'idleUnknown', 'idleActive']],
];

// The screenshot editor's text recognition has German texts; Spanish still
// shows these in English.
const OCR_KEYS: readonly string[] = [
  'screenshot.editor.tools.textSelect',
  'screenshot.editor.ocrRunning',
  'screenshot.editor.ocrChecking',
  'screenshot.editor.ocrUnavailable',
  'screenshot.editor.ocrCopied',
  'screenshot.editor.ocrFailed',
  'screenshot.editor.ocrEmpty',
  'screenshot.editor.ocrSelectText',
];

const ENGLISH_ONLY_IN_DE_ES: readonly string[] = [
  'history.clearSearch',
  'history.deleteEntry',
  'settings.autoswitchTerminals',
  'settings.autoswitchTerminalsDesc',
  'settings.tests.focusVelutrinWarning',
  'settings.tests.replacementStuck',
  'settings.tests.resetSession',
  'settings.tests.fgWindow',
];

/** The keys each table leaves to English. */
export const ENGLISH_ONLY: Readonly<Record<string, readonly string[]>> = {
  en: [],
  ru: [],
  de: ENGLISH_ONLY_IN_DE_ES,
  es: [...ENGLISH_ONLY_IN_DE_ES, ...OCR_KEYS],
};

export const ALL_KEYS: readonly string[] = KEY_GROUPS.flatMap(([group, keys]) => keys.map((key) => `${group}.${key}`));
