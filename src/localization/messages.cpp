// Message templates of the four languages ("{}" marks where an argument goes;
// every language takes its arguments in the same order) and their builders.
// Keep this file UTF-8; the literals are plain narrow strings.
#include "localization/messages.h"

#include <array>

#include "localization/language.h"
#include "localization/placeholders.h"
#include "localization/ui_strings.h"

namespace velutrin::localization {
namespace {

// One language's complete set of texts, with one constexpr instance per language below. Every
// formatter picks an instance through texts_for and then either copies a text as it stands or
// fills its "{}" marks. A member left out of an instance still compiles and is an empty text, so a
// new member needs a line in all four tables. The designated initializers must also follow the
// declaration order here.
struct MessageTexts {
  // The three labels of failing hooks fill the first "{}" of the hung and silent messages. In
  // every language that mark opens the sentence, so the labels start with a capital letter.
  std::string_view keyboard_label;
  // Chosen when the keyboard hook is the healthy one, because the label names the hook in trouble.
  std::string_view mouse_label;
  // A plural, while the two labels above are singular: the sentences around it must read correctly
  // with either number.
  std::string_view both_label;
  // The neutral label for when neither hook is reported unhealthy; hook_kind_label still has to
  // return something then.
  std::string_view healthy_label;
  // The keyboard hook and the mouse hook as the slow-callback texts put them.
  std::string_view keyboard_hook_name;
  // A fragment and not a full name: the template supplies the word for "hook" around it, so the
  // grammatical form depends on the language's own template.
  std::string_view mouse_hook_name;
  // Said instead of the record's kNoForegroundWindow and kUnknownProgram.
  std::string_view no_foreground_window;
  // Shown in the parentheses after the window title, in the place of the program's name.
  std::string_view unknown_program;
  // This text and the idle one below are copied without filling, so a "{}" written into them would
  // reach the user as it is.
  std::string_view hooks_healthy_message;
  // The same state as above, with the remark that the user is idle.
  std::string_view hooks_healthy_idle_message;
  // Arguments in order: hook label, window title, program, milliseconds.
  std::string_view hook_hung_message;
  // Takes the same four arguments as the hung message, in the same order: hook label, window
  // title, program, milliseconds.
  std::string_view hook_silent_after_slow_callback_message;
  // Arguments in order: window title, program, hook name, milliseconds. Unlike the hung message,
  // the hook comes third and is the short name, not the capitalised label.
  std::string_view hook_slow_warning_message;
  // Takes the arguments of the slow warning in the same order, but tells of a delay while the
  // hooks are OK.
  std::string_view hook_slowed_notice_message;
  // No arguments. It speaks of the mouse hook alone and names only mouse tools to close.
  std::string_view mouse_hook_missing_message;
  // No arguments. For both hooks at once, so it lists keyboard tools as well as mouse tools.
  std::string_view hooks_missing_message;
  // Where the session's hooks do not see the user's keys (the Linux build).
  std::string_view keyboard_hook_unavailable_message;
  // Then which desktop shortcuts work ("{}" their names, comma separated),
  // or that none does.
  std::string_view desktop_shortcuts_work_message;
  // Takes the place of the sentence above when the list of names would be empty, so the user never
  // sees a list with nothing after the colon.
  std::string_view no_desktop_shortcut_works_message;
  // The editor, text correction, clipboard history and screenshot.
  std::array<std::string_view, 4> desktop_shortcut_names;
  // The hook label is the only argument: no window or program is blamed here.
  std::string_view hook_silent_while_active_message;
  // No arguments. The keyboard counterpart of mouse_hook_missing_message.
  std::string_view keyboard_hook_missing_message;
  // The single argument is the label of the shortcut. The text ends in a question, so it fits a
  // box the user can accept or decline.
  std::string_view hotkey_conflict_message;
  // Only the first paragraph of the box: format_touchpad_toggle_failed_message adds the reason
  // below it. It has no "{}" of its own.
  std::string_view touchpad_toggle_failed_message;
  // The same where the log is not beside the program (the data folder).
  std::string_view touchpad_toggle_failed_data_folder_message;
  // The touchpad block's own failure sentences, as the box shows them.
  std::array<std::string_view, 8> touchpad_failures;
  // Arguments in order: the restored word, then the dictionary's language name as the interface
  // language writes it.
  std::string_view learn_word_prompt_message;
  // No arguments. The text promises that OK starts the download, so whoever shows it has to act on
  // that button.
  std::string_view voice_model_missing_message;
  // The single argument is the error text, which stands as a paragraph of its own between the
  // sentence and the advice.
  std::string_view voice_start_failed_message;
  // Built like the text above: sentence, error text, advice, with blank lines between them.
  std::string_view voice_model_load_failed_message;
  // No arguments. The download address is part of the text, so a change of address has to be made
  // in all four tables.
  std::string_view page_runtime_missing_message;
  // No arguments. This one is about the runtime itself ending again and again, so the advice
  // includes repairing it.
  std::string_view page_engine_keeps_failing_message;
  // No arguments. Here one window's page kept ending, not the runtime, so the text speaks of a
  // single window and gives no repair advice.
  std::string_view page_keeps_stopping_message;
  // No arguments. Differs from the two texts above in that the failure came while the windows were
  // being set up.
  std::string_view page_windows_left_blank_message;
  // A launch that gave up waiting for the Velutrin already running (still
  // starting or still closing) to take it.
  std::string_view instance_busy_message;
  // A launch that could not start for another reason; "{}" is that reason.
  std::string_view launch_failed_message;
  // A quit request (the tray's Exit, --quit-app) that the Velutrin running
  // did not take in time, though it was not quitting already.
  std::string_view quit_busy_message;
  // A quit request that could not reach the Velutrin running for another
  // reason; "{}" is that reason.
  std::string_view quit_failed_message;
};

// The fallback table: texts_for returns it for every setting that is not Spanish, German or
// Russian. Its touchpad_failures have a second use as the keys that
// format_touchpad_toggle_failed_message compares the details with. Rewording one of them here
// without changing the place that reports it leaves that failure untranslated in the other
// languages.
constexpr MessageTexts kEnMessages{
    .keyboard_label = "Keyboard hook",
    .mouse_label = "Mouse hook",
    .both_label = "Both keyboard and mouse hooks",
    .healthy_label = "Hooks",
    .keyboard_hook_name = "keyboard",
    .mouse_hook_name = "mouse",
    .no_foreground_window = "(no foreground window)",
    .unknown_program = "unknown",
    .hooks_healthy_message = "Hooks healthy.",
    .hooks_healthy_idle_message = "Hooks healthy (user idle).",
    .hook_hung_message = "{} stopped responding after {} ({}) hung for {} ms. Velutrin is reinstalling automatically.",
    .hook_silent_after_slow_callback_message = "{} stopped receiving events. The last slow callback was caused by {} ({}) at {} ms. Reinstalling automatically.",
    .hook_slow_warning_message = "Warning: {} ({}) is not responding and held the {} hook for {} ms. If this keeps up, Windows will unhook us.",
    .hook_slowed_notice_message = "Hooks OK. Just now {} ({}) slowed the {} hook to {} ms — watch that app.",
    .mouse_hook_missing_message = "Mouse hook is not installed. Close any other mouse remapper (X-Mouse, MouseInc) and restart Velutrin.",
    .hooks_missing_message = "Hooks are not installed. Another app may have blocked the hook chain (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), or Windows is refusing new low-level hooks. Try restarting Velutrin.",
    .keyboard_hook_unavailable_message = "The keyboard hook is not available on this system: layout switching, key remaps and the dictation shortcut are off.",
    .desktop_shortcuts_work_message = "Desktop shortcuts that work: {}.",
    .no_desktop_shortcut_works_message = "No desktop shortcut works now.",
    .desktop_shortcut_names = {"editor", "text correction", "clipboard history", "screenshot"},
    .hook_silent_while_active_message = "{} stopped receiving events while the user is active. Windows may have silently disconnected it (an app in front of us ran too long). Velutrin is reinstalling automatically.",
    .keyboard_hook_missing_message = "Keyboard hook is not installed. Close any other low-level keyboard tool (Punto Switcher, AutoHotkey, Key Manager) and restart Velutrin.",
    .hotkey_conflict_message = "{} already appears to be occupied by another app.\n\nVelutrin can intercept this shortcut with its keyboard hook. Continue?",
    .touchpad_toggle_failed_message = "Could not change the touchpad state. The checkbox was not changed. Details are saved in touchpad.log next to the app.",
    .touchpad_toggle_failed_data_folder_message = "Could not change the touchpad state. The checkbox was not changed. Details are saved in touchpad.log in the data folder.",
    .touchpad_failures = {"Administrator approval was not granted.", "Touchpad operation timed out.", "Touchpad command returned no result.", "Touchpad device not found.", "Failed to change touchpad state.", "Windows did not confirm the requested touchpad state.", "The touchpad lock is not available on this system.", "A touchpad operation is already running."},
    .learn_word_prompt_message = "You restored the word \"{}\" with double Shift.\nAdd it to the user {} dictionary?",
    .voice_model_missing_message = "Download the model in Voice settings first. Click OK in this window to start the download.",
    .voice_start_failed_message = "Could not start voice recording.\n\n{}\n\nCheck your microphone or re-download the model in settings.",
    .voice_model_load_failed_message = "The model failed to load.\n\n{}\n\nTry downloading it again.",
    .page_runtime_missing_message = "Velutrin's windows need the Microsoft WebView2 Runtime, which is not installed on this PC. Velutrin keeps running in the background. Install the runtime from https://go.microsoft.com/fwlink/p/?LinkId=2124703 and start Velutrin again to open its windows.",
    .page_engine_keeps_failing_message = "Velutrin's windows stopped working: the Microsoft WebView2 Runtime ended each time it was started again. Velutrin keeps running in the background; start Velutrin again to open its windows, and repair the WebView2 Runtime if this happens again.",
    .page_keeps_stopping_message = "A Velutrin window stopped working: its page ended each time it was loaded again, so the window stays blank. Velutrin keeps running in the background; start Velutrin again to use the window.",
    .page_windows_left_blank_message = "Some Velutrin windows could not be opened: the Microsoft WebView2 Runtime failed while they were being set up, so they stay blank. Velutrin keeps running in the background; start Velutrin again to open its windows, and repair the WebView2 Runtime if this happens again.",
    .instance_busy_message = "Velutrin did not start: the Velutrin that is already running did not respond in time. It may still be closing. Wait a moment, then start Velutrin again.",
    .launch_failed_message = "Velutrin could not start.\n\n{}",
    .quit_busy_message = "Velutrin could not be closed: the Velutrin that is running did not respond in time. Wait a moment, then close Velutrin again.",
    .quit_failed_message = "Velutrin could not be closed.\n\n{}",
};

// The hook names carry their article, "del teclado" and "del ratón", because they follow "el
// gancho" in the slow-callback texts: "retuvo el gancho del ratón durante 900 ms". The messages
// that begin with a label put a colon after it instead of a verb, so the singular "Gancho de
// teclado" and the plural "Ganchos de teclado y ratón" both fit.
constexpr MessageTexts kEsMessages{
    .keyboard_label = "Gancho de teclado",
    .mouse_label = "Gancho del ratón",
    .both_label = "Ganchos de teclado y ratón",
    .healthy_label = "Ganchos",
    .keyboard_hook_name = "del teclado",
    .mouse_hook_name = "del ratón",
    .no_foreground_window = "(ninguna ventana en primer plano)",
    .unknown_program = "programa desconocido",
    .hooks_healthy_message = "Ganchos correctos.",
    .hooks_healthy_idle_message = "Ganchos correctos (usuario inactivo).",
    .hook_hung_message = "{}: sin respuesta después de que «{}» ({}) se bloqueara durante {} ms. La reinstalación es automática.",
    .hook_silent_after_slow_callback_message = "{}: ya no llegan eventos. Última llamada lenta: «{}» ({}), {} ms. La reinstalación es automática.",
    .hook_slow_warning_message = "Aviso: «{}» ({}) no responde y retuvo el gancho {} durante {} ms. Si continúa, Windows nos desconectará.",
    .hook_slowed_notice_message = "Ganchos correctos. «{}» ({}) acaba de ralentizar el gancho {} a {} ms: vigila esa aplicación.",
    .mouse_hook_missing_message = "El gancho del ratón no está instalado. Cierra otros programas de reasignación del ratón (X-Mouse, MouseInc) y reinicia Velutrin.",
    .hooks_missing_message = "Los ganchos no están instalados. Otra aplicación puede haber bloqueado la cadena (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager) o Windows rechaza nuevos ganchos. Reinicia Velutrin.",
    .keyboard_hook_unavailable_message = "El gancho de teclado no está disponible en este sistema: el cambio de distribución, la reasignación de teclas y el atajo de dictado están desactivados.",
    .desktop_shortcuts_work_message = "Atajos globales que funcionan: {}.",
    .no_desktop_shortcut_works_message = "Ahora no funciona ningún atajo global.",
    .desktop_shortcut_names = {"editor", "corrección de texto", "historial del portapapeles", "captura de pantalla"},
    .hook_silent_while_active_message = "{}: ya no llegan eventos aunque el usuario está activo. Puede que Windows haya cortado la conexión sin avisar (una aplicación en primer plano tardó demasiado). La reinstalación es automática.",
    .keyboard_hook_missing_message = "El gancho de teclado no está instalado. Cierra otras herramientas de teclado de bajo nivel (Punto Switcher, AutoHotkey, Key Manager) y reinicia Velutrin.",
    .hotkey_conflict_message = "Parece que el atajo {} ya lo usa otra aplicación.\n\nVelutrin puede interceptarlo con su gancho de teclado. ¿Continuar?",
    .touchpad_toggle_failed_message = "No se pudo cambiar el estado del panel táctil. La casilla no ha cambiado. Los detalles están en touchpad.log, junto al programa.",
    .touchpad_toggle_failed_data_folder_message = "No se pudo cambiar el estado del panel táctil. La casilla no ha cambiado. Los detalles están en touchpad.log, en la carpeta de datos.",
    .touchpad_failures = {"No se concedió la aprobación del administrador.", "Se agotó el tiempo de la operación del panel táctil.", "La orden del panel táctil no devolvió ningún resultado.", "No se encontró el panel táctil.", "No se pudo cambiar el estado del panel táctil.", "Windows no confirmó el estado pedido del panel táctil.", "El bloqueo del panel táctil no está disponible en este sistema.", "Ya hay una operación del panel táctil en curso."},
    .learn_word_prompt_message = "Has restaurado la palabra «{}» con doble Shift.\n¿Añadirla al diccionario de usuario de {}?",
    .voice_model_missing_message = "Primero descarga el modelo en la configuración del dictado por voz. Pulsa Aceptar en esta ventana para empezar la descarga.",
    .voice_start_failed_message = "No se pudo iniciar la grabación de voz.\n\n{}\n\nComprueba el micrófono o vuelve a descargar el modelo en la configuración.",
    .voice_model_load_failed_message = "No se pudo cargar el modelo.\n\n{}\n\nIntenta descargarlo de nuevo.",
    .page_runtime_missing_message = "Las ventanas de Velutrin necesitan Microsoft WebView2 Runtime, que no está instalado en este equipo. Velutrin sigue funcionando en segundo plano. Instala el runtime desde https://go.microsoft.com/fwlink/p/?LinkId=2124703 y vuelve a iniciar Velutrin para abrir sus ventanas.",
    .page_engine_keeps_failing_message = "Las ventanas de Velutrin dejaron de funcionar: Microsoft WebView2 Runtime se cerró cada vez que se volvió a iniciar. Velutrin sigue funcionando en segundo plano; vuelve a iniciar Velutrin para abrir sus ventanas y repara WebView2 Runtime si vuelve a ocurrir.",
    .page_keeps_stopping_message = "Una ventana de Velutrin dejó de funcionar: su página se cerró cada vez que se volvió a cargar, así que la ventana queda en blanco. Velutrin sigue funcionando en segundo plano; vuelve a iniciar Velutrin para usar la ventana.",
    .page_windows_left_blank_message = "Algunas ventanas de Velutrin no se pudieron abrir: Microsoft WebView2 Runtime falló mientras se preparaban, así que quedan en blanco. Velutrin sigue funcionando en segundo plano; vuelve a iniciar Velutrin para abrir sus ventanas y repara WebView2 Runtime si vuelve a ocurrir.",
    .instance_busy_message = "Velutrin no se ha iniciado: el Velutrin que ya está en ejecución no respondió a tiempo. Puede que aún se esté cerrando. Espera un momento y vuelve a iniciar Velutrin.",
    .launch_failed_message = "No se pudo iniciar Velutrin.\n\n{}",
    .quit_busy_message = "No se pudo cerrar Velutrin: el Velutrin que está en ejecución no respondió a tiempo. Espera un momento y vuelve a cerrar Velutrin.",
    .quit_failed_message = "No se pudo cerrar Velutrin.\n\n{}",
};

// The hook names are the first half of a compound: the templates write "{}-Hook", so "Maus"
// becomes "Maus-Hook". A name that already ended in "-Hook" would double the word. As in the
// Spanish table, a colon follows the opening label, which keeps singular and plural labels both
// correct.
constexpr MessageTexts kDeMessages{
    .keyboard_label = "Tastatur-Hook",
    .mouse_label = "Maus-Hook",
    .both_label = "Tastatur- und Maus-Hooks",
    .healthy_label = "Hooks",
    .keyboard_hook_name = "Tastatur",
    .mouse_hook_name = "Maus",
    .no_foreground_window = "(kein Fenster im Vordergrund)",
    .unknown_program = "unbekanntes Programm",
    .hooks_healthy_message = "Hooks in Ordnung.",
    .hooks_healthy_idle_message = "Hooks in Ordnung (Benutzer inaktiv).",
    .hook_hung_message = "{}: keine Reaktion mehr, nachdem „{}“ ({}) {} ms lang hing. Velutrin installiert automatisch neu.",
    .hook_silent_after_slow_callback_message = "{}: keine Ereignisse mehr. Letzter langsamer Callback: „{}“ ({}), {} ms. Velutrin installiert automatisch neu.",
    .hook_slow_warning_message = "Warnung: „{}“ ({}) reagiert nicht und hat den {}-Hook {} ms lang gehalten. Hält das an, trennt Windows uns.",
    .hook_slowed_notice_message = "Hooks in Ordnung. Gerade hat „{}“ ({}) den {}-Hook auf {} ms verlangsamt. Behalten Sie diese App im Blick.",
    .mouse_hook_missing_message = "Der Maus-Hook ist nicht installiert. Schließen Sie andere Programme zur Maustastenumbelegung (X-Mouse, MouseInc) und starten Sie Velutrin neu.",
    .hooks_missing_message = "Die Hooks sind nicht installiert. Eine andere App blockiert möglicherweise die Kette (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), oder Windows lehnt neue Hooks ab. Starten Sie Velutrin neu.",
    .keyboard_hook_unavailable_message = "Der Tastatur-Hook ist auf diesem System nicht verfügbar: Layoutwechsel, Tastenumbelegungen und das Diktierkürzel sind aus.",
    .desktop_shortcuts_work_message = "Diese Desktop-Kürzel funktionieren: {}.",
    .no_desktop_shortcut_works_message = "Derzeit funktioniert kein Desktop-Kürzel.",
    .desktop_shortcut_names = {"Editor", "Textkorrektur", "Zwischenablageverlauf", "Screenshot"},
    .hook_silent_while_active_message = "{}: keine Ereignisse mehr, obwohl der Benutzer aktiv ist. Windows hat die Verbindung möglicherweise ohne Meldung getrennt (eine App im Vordergrund brauchte zu lange). Velutrin installiert automatisch neu.",
    .keyboard_hook_missing_message = "Der Tastatur-Hook ist nicht installiert. Schließen Sie andere Low-Level-Tastaturprogramme (Punto Switcher, AutoHotkey, Key Manager) und starten Sie Velutrin neu.",
    .hotkey_conflict_message = "Das Tastenkürzel {} scheint bereits von einer anderen App belegt zu sein.\n\nVelutrin kann es mit seinem Tastatur-Hook abfangen. Fortfahren?",
    .touchpad_toggle_failed_message = "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in touchpad.log im Programmordner.",
    .touchpad_toggle_failed_data_folder_message = "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in touchpad.log im Datenordner.",
    .touchpad_failures = {"Die Administratorfreigabe wurde nicht erteilt.", "Der Touchpad-Vorgang hat zu lange gedauert.", "Der Touchpad-Befehl lieferte kein Ergebnis.", "Kein Touchpad gefunden.", "Der Touchpad-Zustand konnte nicht geändert werden.", "Windows hat den gewünschten Touchpad-Zustand nicht bestätigt.", "Die Touchpad-Sperre ist auf diesem System nicht verfügbar.", "Ein Touchpad-Vorgang läuft bereits."},
    .learn_word_prompt_message = "Sie haben das Wort „{}“ mit doppeltem Shift wiederhergestellt.\nZum Benutzerwörterbuch ({}) hinzufügen?",
    .voice_model_missing_message = "Laden Sie zuerst in den Einstellungen der Spracheingabe das Modell herunter. Klicken Sie hier auf OK, um den Download zu starten.",
    .voice_start_failed_message = "Die Sprachaufnahme konnte nicht gestartet werden.\n\n{}\n\nPrüfen Sie das Mikrofon, oder laden Sie das Modell in den Einstellungen erneut herunter.",
    .voice_model_load_failed_message = "Das Modell konnte nicht geladen werden.\n\n{}\n\nVersuchen Sie, es erneut herunterzuladen.",
    .page_runtime_missing_message = "Die Fenster von Velutrin benötigen die Microsoft WebView2 Runtime, die auf diesem PC nicht installiert ist. Velutrin läuft im Hintergrund weiter. Installieren Sie die Runtime von https://go.microsoft.com/fwlink/p/?LinkId=2124703 und starten Sie Velutrin neu, um seine Fenster zu öffnen.",
    .page_engine_keeps_failing_message = "Die Fenster von Velutrin funktionieren nicht mehr: Die Microsoft WebView2 Runtime wurde bei jedem Neustart beendet. Velutrin läuft im Hintergrund weiter. Starten Sie Velutrin neu, um seine Fenster zu öffnen, und reparieren Sie die WebView2 Runtime, falls das erneut passiert.",
    .page_keeps_stopping_message = "Ein Fenster von Velutrin funktioniert nicht mehr: Seine Seite wurde bei jedem erneuten Laden beendet, daher bleibt das Fenster leer. Velutrin läuft im Hintergrund weiter. Starten Sie Velutrin neu, um das Fenster zu verwenden.",
    .page_windows_left_blank_message = "Einige Fenster von Velutrin konnten nicht geöffnet werden: Die Microsoft WebView2 Runtime ist ausgefallen, während sie eingerichtet wurden, daher bleiben sie leer. Velutrin läuft im Hintergrund weiter. Starten Sie Velutrin neu, um seine Fenster zu öffnen, und reparieren Sie die WebView2 Runtime, falls das erneut passiert.",
    .instance_busy_message = "Velutrin wurde nicht gestartet: Das bereits laufende Velutrin hat nicht rechtzeitig geantwortet. Möglicherweise wird es gerade beendet. Warten Sie einen Moment und starten Sie Velutrin dann erneut.",
    .launch_failed_message = "Velutrin konnte nicht gestartet werden.\n\n{}",
    .quit_busy_message = "Velutrin konnte nicht beendet werden: Das laufende Velutrin hat nicht rechtzeitig geantwortet. Warten Sie einen Moment und beenden Sie Velutrin dann erneut.",
    .quit_failed_message = "Velutrin konnte nicht beendet werden.\n\n{}",
};

// The hook names are in the genitive, since they follow the noun in the templates: "перехватчик"
// and "мыши" give "перехватчик мыши". The opening labels are in the nominative and stand before a
// colon, so no verb has to agree with them.
constexpr MessageTexts kRuMessages{
    .keyboard_label = "Перехватчик клавиатуры",
    .mouse_label = "Перехватчик мыши",
    .both_label = "Перехватчики клавиатуры и мыши",
    .healthy_label = "Перехватчики",
    .keyboard_hook_name = "клавиатуры",
    .mouse_hook_name = "мыши",
    .no_foreground_window = "(нет активного окна)",
    .unknown_program = "неизвестная программа",
    .hooks_healthy_message = "Перехватчики в порядке.",
    .hooks_healthy_idle_message = "Перехватчики в порядке (пользователь неактивен).",
    .hook_hung_message = "{}: нет ответа после зависания «{}» ({}) на {} мс. Идёт автоматическая переустановка.",
    .hook_silent_after_slow_callback_message = "{}: события больше не поступают. Последний медленный вызов: «{}» ({}), {} мс. Идёт автоматическая переустановка.",
    .hook_slow_warning_message = "Внимание: «{}» ({}) не отвечает: перехватчик {} удерживался {} мс. Если это повторится, Windows отключит нас.",
    .hook_slowed_notice_message = "Перехватчики в порядке. Только что из-за «{}» ({}) перехватчик {} замедлился до {} мс — следите за этим приложением.",
    .mouse_hook_missing_message = "Перехватчик мыши не установлен. Закройте другие программы переназначения кнопок мыши (X-Mouse, MouseInc) и перезапустите Velutrin.",
    .hooks_missing_message = "Перехватчики не установлены. Другое приложение могло заблокировать цепочку (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), или Windows отклоняет новые перехватчики. Перезапустите Velutrin.",
    .keyboard_hook_unavailable_message = "Перехват клавиатуры недоступен в этой системе: переключение раскладки, переназначение клавиш и сочетание для диктовки отключены.",
    .desktop_shortcuts_work_message = "Работают глобальные сочетания клавиш: {}.",
    .no_desktop_shortcut_works_message = "Сейчас не работает ни одно глобальное сочетание клавиш.",
    .desktop_shortcut_names = {"редактор", "исправление текста", "история буфера обмена", "скриншот"},
    .hook_silent_while_active_message = "{}: события больше не поступают, хотя пользователь активен. Возможно, Windows отключила перехват без предупреждения (приложение впереди нас слишком долго держало цепочку). Идёт автоматическая переустановка.",
    .keyboard_hook_missing_message = "Перехватчик клавиатуры не установлен. Закройте другие низкоуровневые программы для клавиатуры (Punto Switcher, AutoHotkey, Key Manager) и перезапустите Velutrin.",
    .hotkey_conflict_message = "Похоже, сочетание {} уже занято другим приложением.\n\nVelutrin может обрабатывать его через свой перехватчик клавиатуры. Продолжить?",
    .touchpad_toggle_failed_message = "Не удалось переключить тачпад. Флажок не изменён. Подробности сохранены в touchpad.log рядом с программой.",
    .touchpad_toggle_failed_data_folder_message = "Не удалось переключить тачпад. Флажок не изменён. Подробности сохранены в touchpad.log в папке данных.",
    .touchpad_failures = {"Права администратора не были предоставлены.", "Операция с тачпадом не завершилась вовремя.", "Команда тачпада не вернула результата.", "Тачпад не найден.", "Не удалось изменить состояние тачпада.", "Windows не подтвердила нужное состояние тачпада.", "Блокировка тачпада недоступна в этой системе.", "Операция с тачпадом уже выполняется."},
    .learn_word_prompt_message = "Вы восстановили слово «{}» двойным нажатием Shift.\nДобавить его в пользовательский словарь ({})?",
    .voice_model_missing_message = "Сначала загрузите модель в настройках голосового ввода. Нажмите OK в этом окне, чтобы начать загрузку.",
    .voice_start_failed_message = "Не удалось начать голосовую запись.\n\n{}\n\nПроверьте микрофон или загрузите модель заново в настройках.",
    .voice_model_load_failed_message = "Модель не загрузилась.\n\n{}\n\nПопробуйте загрузить её снова.",
    .page_runtime_missing_message = "Для окон Velutrin нужна среда Microsoft WebView2 Runtime, которая не установлена на этом компьютере. Velutrin продолжает работать в фоне. Установите среду со страницы https://go.microsoft.com/fwlink/p/?LinkId=2124703 и перезапустите Velutrin, чтобы открыть его окна.",
    .page_engine_keeps_failing_message = "Окна Velutrin перестали работать: среда Microsoft WebView2 Runtime завершалась при каждом повторном запуске. Velutrin продолжает работать в фоне. Перезапустите Velutrin, чтобы открыть его окна, а если это повторится, восстановите WebView2 Runtime.",
    .page_keeps_stopping_message = "Окно Velutrin перестало работать: его страница завершалась при каждой повторной загрузке, поэтому окно остаётся пустым. Velutrin продолжает работать в фоне. Перезапустите Velutrin, чтобы пользоваться этим окном.",
    .page_windows_left_blank_message = "Некоторые окна Velutrin не удалось открыть: среда Microsoft WebView2 Runtime дала сбой, пока они настраивались, поэтому они остаются пустыми. Velutrin продолжает работать в фоне. Перезапустите Velutrin, чтобы открыть его окна, а если это повторится, восстановите WebView2 Runtime.",
    .instance_busy_message = "Velutrin не запустился: уже работающий Velutrin не ответил вовремя. Возможно, он ещё закрывается. Подождите немного и запустите Velutrin снова.",
    .launch_failed_message = "Не удалось запустить Velutrin.\n\n{}",
    .quit_busy_message = "Не удалось закрыть Velutrin: работающий Velutrin не ответил вовремя. Подождите немного и закройте Velutrin снова.",
    .quit_failed_message = "Не удалось закрыть Velutrin.\n\n{}",
};
// Selects the table for a raw setting. The reference and all views taken from it point at
// constexpr data and literals, which last as long as the program, so callers may keep them. The
// setting is normalised again on each call and nothing is remembered, so a changed language shows
// in the next message built.
const MessageTexts& texts_for(std::string_view ui_language) {
  // The switch names every Language and has no default, which lets a compiler that checks enum
  // switches point here when a language is added.
  switch (language_of(ui_language)) {
    case Language::spanish:
      return kEsMessages;
    case Language::german:
      return kDeMessages;
    case Language::russian:
      return kRuMessages;
    // English leaves the switch to share the return below, which also keeps the function from
    // ending without a value.
    case Language::english:
      break;
  }
  // Reached for English, and so for any setting language_of does not recognise: such a user gets
  // English texts, not an error.
  return kEnMessages;
}

// Picks the label that names the hook in trouble, not the healthy one. The flags say which hooks
// are healthy, so they read the opposite way round from the result.
std::string_view hook_kind_label(const MessageTexts& texts, bool keyboard_healthy, bool mouse_healthy) {
  // With both healthy there is no hook to blame, so the neutral plural is used. This test has to
  // come first: the two single tests below rely on the other flag being false.
  if (keyboard_healthy && mouse_healthy) return texts.healthy_label;
  // The keyboard is fine and the mouse is not: true, false gives "Mouse hook" in English.
  if (keyboard_healthy) return texts.mouse_label;
  if (mouse_healthy) return texts.keyboard_label;
  // Both flags are false here, the only combination left.
  return texts.both_label;
}

// Replaces the record's marker for "no window" with a phrase in the interface language and lets
// real titles through unchanged. The result views either the table or the caller's title, so it
// must not outlive that title.
std::string_view shown_title(const MessageTexts& texts, std::string_view title) {
  // The comparison is exact, so the marker must arrive exactly as the constant spells it; a
  // trimmed or translated form would be shown as an ordinary title.
  return title == kNoForegroundWindow ? texts.no_foreground_window : title;
}

// Does for the program name what shown_title does for the window title, including the exact
// comparison and the borrowed result.
std::string_view shown_program(const MessageTexts& texts, std::string_view process) {
  return process == kUnknownProgram ? texts.unknown_program : process;
}

// The short name for the middle of a slow-callback sentence, as opposed to the label that opens a
// sentence.
std::string_view hook_name(const MessageTexts& texts, HookKind hook) {
  // Only mouse is tested, so a further HookKind would be named as the keyboard until it gets a
  // case here.
  return hook == HookKind::mouse ? texts.mouse_hook_name : texts.keyboard_hook_name;
}

}  // namespace

// The label alone, for a caller outside this file. It returns a view and not a string like the
// other formatters: the label lies in a constexpr table, so the view stays valid even after the
// setting passed in is gone.
std::string_view format_hook_kind_label(std::string_view ui_language, bool keyboard_healthy, bool mouse_healthy) {
  return hook_kind_label(texts_for(ui_language), keyboard_healthy, mouse_healthy);
}

// Builds a string of its own, like every formatter that returns std::string, so the caller holds
// no reference into the tables. There is nothing to fill in.
std::string format_hooks_healthy_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).hooks_healthy_message);
}

// Joins two sentences: that the keyboard hook is unavailable, and then which desktop shortcuts
// still work. With only the editor and screenshot flags set, the English second sentence is
// "Desktop shortcuts that work: editor, screenshot."; with no flag set it is "No desktop shortcut
// works now."
std::string format_keyboard_hook_unavailable_message(std::string_view ui_language,
                                                    const DesktopShortcutsWorking& working) {
  const MessageTexts& texts = texts_for(ui_language);
  // Holds the comma separated names, and its being empty later tells that no shortcut works.
  std::string names;
  // The order must be that of desktop_shortcut_names, because the loop pairs flag and name by
  // index alone. Swapping two entries here would announce the wrong shortcut without any error.
  const std::array<bool, 4> works{working.editor, working.text_correction, working.clipboard_history,
                                  working.screenshot};
  // Both arrays have four elements, so the index is valid in the names too; a fifth shortcut needs
  // both to grow together.
  for (std::size_t i = 0; i < works.size(); ++i) {
    // A shortcut that does not work is left out altogether, so the list keeps the fixed order
    // without gaps.
    if (!works[i]) continue;
    // The separator goes before a name and only when one is already there. That gives "editor,
    // screenshot" when the two in between are skipped, with no comma at either end.
    if (!names.empty()) names += ", ";
    names += texts.desktop_shortcut_names[i];
  }
  // The space is added here because neither sentence carries one at its edge.
  return std::string(texts.keyboard_hook_unavailable_message) + " " +
         (names.empty() ? std::string(texts.no_desktop_shortcut_works_message)
                        : fill_placeholders(texts.desktop_shortcuts_work_message, {names}));
}

// The idle variant is chosen by the caller: this function does not look at the user's activity
// itself.
std::string format_hooks_healthy_idle_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).hooks_healthy_idle_message);
}

// The health flags choose the opening label. For example, false and true with the title "Notes",
// the program "notes.exe" and 1200 give in English "Keyboard hook stopped responding after Notes
// (notes.exe) hung for 1200 ms.", followed by the sentence about reinstalling.
std::string format_hook_hung_message(std::string_view ui_language, bool keyboard_healthy, bool mouse_healthy,
                                     std::string_view window_title, std::string_view process_name,
                                     std::uint64_t milliseconds) {
  const MessageTexts& texts = texts_for(ui_language);
  // The arguments must stand in the order of the "{}" marks. Title and program are both plain
  // text, so exchanging them would compile and give a wrong sentence. The number's string is a
  // temporary that lives until the whole return expression is done, long enough for the filling.
  return fill_placeholders(texts.hook_hung_message, {hook_kind_label(texts, keyboard_healthy, mouse_healthy),
                                                     shown_title(texts, window_title), shown_program(texts, process_name),
                                                     std::to_string(milliseconds)});
}

// For a hook that no longer receives events, with the last slow callback given as the cause. It
// takes what format_hook_hung_message takes; only the template differs.
std::string format_hook_silent_after_slow_callback_message(std::string_view ui_language, bool keyboard_healthy,
                                                           bool mouse_healthy, std::string_view window_title,
                                                           std::string_view process_name,
                                                           std::uint64_t milliseconds) {
  const MessageTexts& texts = texts_for(ui_language);
  // Same order as for the hung message: label, title, program, milliseconds. The two markers for a
  // missing window or program are translated here as well.
  return fill_placeholders(texts.hook_silent_after_slow_callback_message,
                           {hook_kind_label(texts, keyboard_healthy, mouse_healthy), shown_title(texts, window_title),
                            shown_program(texts, process_name), std::to_string(milliseconds)});
}

// Turns a hook's name kept as text into the kind that the slow-callback formatters take.
HookKind hook_kind_named(std::string_view name) {
  // Only the exact lower-case "mouse" selects the mouse hook. An empty name, "Mouse" or any other
  // text counts as the keyboard, so a bad name gives a usable sentence instead of a failure.
  return name == "mouse" ? HookKind::mouse : HookKind::keyboard;
}

// Takes the one hook that was held and not two health flags. In German, the title "Notizen", the
// program "notes.exe", the mouse hook and 900 give "„Notizen“ (notes.exe) reagiert nicht und hat
// den Maus-Hook 900 ms lang gehalten."
std::string format_hook_slow_warning_message(std::string_view ui_language, std::string_view window_title,
                                             std::string_view process_name, HookKind hook,
                                             std::uint64_t milliseconds) {
  const MessageTexts& texts = texts_for(ui_language);
  // The window comes first and the hook third, unlike in the hung message. It has to be hook_name
  // here: the capitalised label already contains the word for "hook", which the template adds
  // itself.
  return fill_placeholders(texts.hook_slow_warning_message,
                           {shown_title(texts, window_title), shown_program(texts, process_name), hook_name(texts, hook), std::to_string(milliseconds)});
}

// The milder companion of the slow warning: the hooks work, and the user only learns which program
// caused the delay. It decides nothing about how slow is too slow; the caller chooses between the
// two.
std::string format_hook_slowed_notice_message(std::string_view ui_language, std::string_view window_title,
                                              std::string_view process_name, HookKind hook,
                                              std::uint64_t milliseconds) {
  const MessageTexts& texts = texts_for(ui_language);
  // The arguments match those of the slow warning one for one, so the two templates have to keep
  // the same order of marks.
  return fill_placeholders(texts.hook_slowed_notice_message,
                           {shown_title(texts, window_title), shown_program(texts, process_name), hook_name(texts, hook), std::to_string(milliseconds)});
}

// A fixed text. Which of the three "missing" messages fits, mouse, keyboard or both, is the
// caller's choice, as none of them takes health flags.
std::string format_mouse_hook_missing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).mouse_hook_missing_message);
}

// Used in place of the two single messages when both hooks are missing, so the user gets one text
// with the tools of both kinds.
std::string format_hooks_missing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).hooks_missing_message);
}

// For silence without a slow callback to name, hence no title, program or duration among the
// parameters. The flags only choose the label: true and false give "Mouse hook stopped receiving
// events while the user is active." in English.
std::string format_hook_silent_while_active_message(std::string_view ui_language, bool keyboard_healthy,
                                                    bool mouse_healthy) {
  const MessageTexts& texts = texts_for(ui_language);
  // A list of one, since the template has a single mark. With both flags false the label is the
  // plural one.
  return fill_placeholders(texts.hook_silent_while_active_message,
                           {hook_kind_label(texts, keyboard_healthy, mouse_healthy)});
}

// The keyboard counterpart of format_mouse_hook_missing_message, also a fixed text.
std::string format_keyboard_hook_missing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).keyboard_hook_missing_message);
}

// The label is put in as the caller wrote it and is not translated, so it should already be in the
// form the user knows.
std::string format_hotkey_conflict_message(std::string_view ui_language, std::string_view hotkey_label) {
  return fill_placeholders(texts_for(ui_language).hotkey_conflict_message, {hotkey_label});
}

// Builds a box of two paragraphs: what failed and where the log is, then the reason. A known
// English reason is exchanged for the same entry of the user's language. With "Touchpad device not
// found." and the setting "ru", the match is at index 3 and the box shows "Тачпад не найден."
std::string format_touchpad_toggle_failed_message(std::string_view ui_language, std::string_view details,
                                                  TouchpadLogPlace log_place) {
  const auto& texts = texts_for(ui_language);
  // The block's own sentences are kept in English in the log; the box
  // shows them in the box's language. Texts from the system stay as given.
  const auto& english = texts_for("en").touchpad_failures;
  // Starts as the details themselves, so a text that matches none of the known sentences is shown
  // unchanged. It is only a view of the caller's text or of a table, which is enough because the
  // returned string is built before the function ends.
  std::string_view shown = details;
  // The index ties the two tables together, so all languages must list the eight failures in the
  // same order.
  for (std::size_t i = 0; i < english.size(); ++i) {
    // The whole text must be equal: a known sentence with anything added to it, such as an error
    // code, stays in English. The eight sentences differ from each other, so at most one matches
    // and the loop needs no break. With the English interface a match is replaced by the same
    // words.
    if (details == english[i]) shown = texts.touchpad_failures[i];
  }
  // Only the hint on where to find touchpad.log differs. Any place other than beside_program is
  // described as the data folder.
  const auto sentence = log_place == TouchpadLogPlace::beside_program ? texts.touchpad_toggle_failed_message
                                                                      : texts.touchpad_toggle_failed_data_folder_message;
  // The small template sets the blank line between the two paragraphs in the same way for every
  // language.
  return fill_placeholders("{}\n\n{}", {sentence, shown});
}

// Asks whether a restored word should go into the user dictionary. Two languages play a part: the
// interface language chooses the sentence and how the dictionary is named, while the word's
// language chooses which dictionary is named.
std::string format_learn_word_prompt_message(std::string_view ui_language, std::string_view word,
                                             std::string_view word_language) {
  // The language names come from the general interface strings, not from the message tables, so
  // the prompt uses the same names as that table.
  const UiStrings& strings = ui_strings_for_language(ui_language);
  // Only the exact tag "en" gives the English dictionary. Every other value, an empty one
  // included, is named as Russian, so a third dictionary language needs its own case here.
  const std::string_view dictionary =
      word_language == "en" ? strings.language_name_english : strings.language_name_russian;
  // Word first, dictionary second, as in all four templates. Both are text, so an exchange would
  // go unnoticed by the compiler.
  return fill_placeholders(texts_for(ui_language).learn_word_prompt_message, {word, dictionary});
}

// A fixed text. The function starts no download; it only returns the sentence that announces one.
std::string format_voice_model_missing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).voice_model_missing_message);
}

// The error text is inserted as given and keeps its own language, so the advice around it may be
// in another one. Known sentences are not exchanged as they are for the touchpad.
std::string format_voice_start_failed_message(std::string_view ui_language, std::string_view error_text) {
  return fill_placeholders(texts_for(ui_language).voice_start_failed_message, {error_text});
}

// For a model that is present but does not load; format_voice_model_missing_message covers the one
// not downloaded yet. The error text is again passed on untranslated.
std::string format_voice_model_load_failed_message(std::string_view ui_language, std::string_view error_text) {
  return fill_placeholders(texts_for(ui_language).voice_model_load_failed_message, {error_text});
}

// The case where the runtime is not installed at all. Its text leads to an installation, whereas
// the three page messages below are about failures at run time.
std::string format_page_runtime_missing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).page_runtime_missing_message);
}

// For the runtime ending after each restart, which concerns all the program's windows and not a
// single one.
std::string format_page_engine_keeps_failing_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).page_engine_keeps_failing_message);
}

// Does not say which window is blank, because the caller passes nothing but the language.
std::string format_page_keeps_stopping_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).page_keeps_stopping_message);
}

// For windows that failed during their setup, before they could show anything. Like the three
// above, it says that the program goes on in the background.
std::string format_page_windows_left_blank_message(std::string_view ui_language) {
  return std::string(texts_for(ui_language).page_windows_left_blank_message);
}

// Two reasons for a refused launch share this function. The flag decides between a fixed text,
// which advises waiting and trying again, and a general one that carries the reason.
std::string format_launch_refused_message(std::string_view ui_language, bool instance_busy,
                                         std::string_view details) {
  const auto& texts = texts_for(ui_language);
  // The details are ignored in this case: the busy text already explains the cause and has no mark
  // to put them in.
  if (instance_busy) return std::string(texts.instance_busy_message);
  // The reason follows the sentence as a paragraph of its own, in whatever language it came.
  return fill_placeholders(texts.launch_failed_message, {details});
}

// The counterpart of format_launch_refused_message for a request to close, with the same meaning
// of the flag and the details. The texts are separate because the advice differs: close again, not
// start again.
std::string format_quit_refused_message(std::string_view ui_language, bool instance_busy, std::string_view details) {
  const auto& texts = texts_for(ui_language);
  // As for a launch, the details are dropped when the running instance was merely too slow to
  // answer.
  if (instance_busy) return std::string(texts.quit_busy_message);
  // Any other failure: the reason is the only hint the user gets, since this text gives no advice
  // of its own.
  return fill_placeholders(texts.quit_failed_message, {details});
}

}  // namespace velutrin::localization
