// The native texts in the four interface languages.
#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "localization/messages.h"
#include "localization/placeholders.h"
#include "localization/ui_strings.h"

namespace velutrin::localization {
namespace {

// The language setting is taken as raw text, so the lookup itself has to cope with letter case,
// spaces around it, region suffixes and English language names. What it does not recognise falls
// back to English: "fr" and the empty string both give "Exit".
TEST(UiStrings, LanguageIsChosenFromTheRawSetting) {
  EXPECT_EQ(ui_strings_for_language("RU").tray_exit, "Выход");
  EXPECT_EQ(ui_strings_for_language("russian").tray_exit, "Выход");
  // Two rules in one value: the spaces around it are ignored, and the region after the hyphen does
  // not stop the match with ru.
  EXPECT_EQ(ui_strings_for_language(" ru-RU ").tray_exit, "Выход");
  EXPECT_EQ(ui_strings_for_language("de-DE").tray_exit, "Beenden");
  EXPECT_EQ(ui_strings_for_language("Spanish").tray_exit, "Salir");
  EXPECT_EQ(ui_strings_for_language("fr").tray_exit, "Exit");
  EXPECT_EQ(ui_strings_for_language("").tray_exit, "Exit");
  // The shared table itself, not a copy.
  EXPECT_EQ(&ui_strings_for_language("ru"), &ui_strings_for_language("RUSSIAN"));
}

TEST(UiStrings, TitlesAndCaptions) {
  EXPECT_EQ(ui_strings_for_language("es").title_settings, "Configuración de Velutrin");
  EXPECT_EQ(ui_strings_for_language("de").title_settings, "Velutrin-Einstellungen");
  EXPECT_EQ(ui_strings_for_language("de").hotkey_conflict_caption, "Velutrin-Tastenkürzel-Konflikt");
  EXPECT_EQ(ui_strings_for_language("de").title_clipboard_history, "Zwischenablageverlauf");
  EXPECT_EQ(ui_strings_for_language("en").title_settings, "Velutrin Settings");
  EXPECT_EQ(ui_strings_for_language("ru").title_clipboard_history, "История буфера обмена");
  EXPECT_EQ(ui_strings_for_language("ru").title_onboarding, "Добро пожаловать в Velutrin");
  EXPECT_EQ(ui_strings_for_language("es").add_to_dictionary_caption, "¿Añadir al diccionario?");
  EXPECT_EQ(ui_strings_for_language("ru").title_voice_install_notice, "Голосовой ввод включён");
  EXPECT_EQ(ui_strings_for_language("en").tray_region_screenshot, "Region screenshot");
  EXPECT_EQ(ui_strings_for_language("es").tray_touchpad_lock, "Bloqueo del panel táctil");
}

// The fields are listed by hand, as a struct's members cannot simply be looped over. A text added
// to UiStrings is checked here once it is added to this list, and it has to go into the list in
// program_texts as well if the wording rules further down should cover it.
TEST(UiStrings, EveryTextOfEveryLanguageIsPresent) {
  for (const char* language : {"en", "es", "de", "ru"}) {
    const UiStrings& strings = ui_strings_for_language(language);
    for (const std::string_view text :
         {strings.tray_editor, strings.tray_clipboard, strings.tray_voice_input, strings.tray_text_correction,
          strings.tray_settings, strings.tray_website, strings.tray_exit, strings.tray_touchpad_lock,
          strings.tray_region_screenshot, strings.title_editor, strings.title_screenshot, strings.title_settings,
          strings.title_clipboard_history, strings.title_onboarding, strings.title_voice_prompt,
          strings.title_voice_install_notice, strings.title_update_notice, strings.title_voice_help,
          strings.title_text_correction_help, strings.voice_dialog_caption, strings.hotkey_conflict_caption,
          strings.add_to_dictionary_caption, strings.language_name_russian, strings.language_name_english}) {
      EXPECT_FALSE(text.empty()) << language;
    }
  }
}

// The flags are keyboard healthy, then mouse healthy, and the label names what is broken: false,
// true gives the keyboard hook, true, false the mouse hook, and false, false both. With true, true
// nothing is singled out and the label is the general word for the hooks. Swapping the two
// arguments would still compile, since both are bool; the rows with mixed flags are the ones that
// would catch it.
TEST(HookKindLabel, ByTheTwoHealthFlags) {
  EXPECT_EQ(format_hook_kind_label("en", true, true), "Hooks");
  EXPECT_EQ(format_hook_kind_label("de", true, true), "Hooks");
  EXPECT_EQ(format_hook_kind_label("es", true, true), "Ganchos");
  EXPECT_EQ(format_hook_kind_label("ru", true, true), "Перехватчики");
  EXPECT_EQ(format_hook_kind_label("en", false, true), "Keyboard hook");
  EXPECT_EQ(format_hook_kind_label("es", true, false), "Gancho del ratón");
  EXPECT_EQ(format_hook_kind_label("de", false, false), "Tastatur- und Maus-Hooks");
  EXPECT_EQ(format_hook_kind_label("ru", false, false), "Перехватчики клавиатуры и мыши");
}

// The rows go through the same calls four times, once for each language, and the language is
// passed in a raw form: "en", then " Spanish ", "DE-de" and "RU". A builder that compared its
// argument with a plain code, without cleaning it up first, would fail in the later blocks. A new
// builder needs its rows in each of the four blocks.
TEST(Messages, EveryBuilderInEveryLanguage) {
  // Each pair is the built text, then the expected one. Some arguments are picked for their edges.
  // The title "Editor {}" must keep its braces, with app.exe still landing in the parentheses
  // after it. 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, and would come
  // out as -1 if it passed through a signed 64-bit type on its way to text. A duration of 0 is
  // still written out.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {format_hooks_healthy_message("en"), "Hooks healthy."},
      {format_hooks_healthy_idle_message("en"), "Hooks healthy (user idle)."},
      {format_hook_hung_message("en", false, true, "Editor {}", "app.exe", 1200), "Keyboard hook stopped responding after Editor {} (app.exe) hung for 1200 ms. Velutrin is reinstalling automatically."},
      {format_hook_silent_after_slow_callback_message("en", false, false, "Title", "p.exe", 0), "Both keyboard and mouse hooks stopped receiving events. The last slow callback was caused by Title (p.exe) at 0 ms. Reinstalling automatically."},
      {format_hook_slow_warning_message("en", "Win", "w.exe", HookKind::keyboard, 18446744073709551615ULL), "Warning: Win (w.exe) is not responding and held the keyboard hook for 18446744073709551615 ms. If this keeps up, Windows will unhook us."},
      {format_hook_slowed_notice_message("en", "Win", "w.exe", HookKind::mouse, 350), "Hooks OK. Just now Win (w.exe) slowed the mouse hook to 350 ms — watch that app."},
      {format_mouse_hook_missing_message("en"), "Mouse hook is not installed. Close any other mouse remapper (X-Mouse, MouseInc) and restart Velutrin."},
      {format_hooks_missing_message("en"), "Hooks are not installed. Another app may have blocked the hook chain (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), or Windows is refusing new low-level hooks. Try restarting Velutrin."},
      {format_hook_silent_while_active_message("en", true, false), "Mouse hook stopped receiving events while the user is active. Windows may have silently disconnected it (an app in front of us ran too long). Velutrin is reinstalling automatically."},
      {format_keyboard_hook_missing_message("en"), "Keyboard hook is not installed. Close any other low-level keyboard tool (Punto Switcher, AutoHotkey, Key Manager) and restart Velutrin."},
      {format_hotkey_conflict_message("en", "Alt+Y"), "Alt+Y already appears to be occupied by another app.\n\nVelutrin can intercept this shortcut with its keyboard hook. Continue?"},
      {format_touchpad_toggle_failed_message("en", "code 5"), "Could not change the touchpad state. The checkbox was not changed. Details are saved in touchpad.log next to the app.\n\ncode 5"},
      {format_learn_word_prompt_message("en", "привет", "en"), "You restored the word \"привет\" with double Shift.\nAdd it to the user English dictionary?"},
      {format_learn_word_prompt_message("en", "hello", "ru"), "You restored the word \"hello\" with double Shift.\nAdd it to the user Russian dictionary?"},
      {format_voice_model_missing_message("en"), "Download the model in Voice settings first. Click OK in this window to start the download."},
      {format_voice_start_failed_message("en", "no microphone"), "Could not start voice recording.\n\nno microphone\n\nCheck your microphone or re-download the model in settings."},
      {format_voice_model_load_failed_message("en", "bad file"), "The model failed to load.\n\nbad file\n\nTry downloading it again."},
      {format_hooks_healthy_message(" Spanish "), "Ganchos correctos."},
      {format_hooks_healthy_idle_message(" Spanish "), "Ganchos correctos (usuario inactivo)."},
      {format_hook_hung_message(" Spanish ", false, true, "Editor {}", "app.exe", 1200), "Gancho de teclado: sin respuesta después de que «Editor {}» (app.exe) se bloqueara durante 1200 ms. La reinstalación es automática."},
      {format_hook_silent_after_slow_callback_message(" Spanish ", false, false, "Title", "p.exe", 0), "Ganchos de teclado y ratón: ya no llegan eventos. Última llamada lenta: «Title» (p.exe), 0 ms. La reinstalación es automática."},
      {format_hook_slow_warning_message(" Spanish ", "Win", "w.exe", HookKind::keyboard, 18446744073709551615ULL), "Aviso: «Win» (w.exe) no responde y retuvo el gancho del teclado durante 18446744073709551615 ms. Si continúa, Windows nos desconectará."},
      {format_hook_slowed_notice_message(" Spanish ", "Win", "w.exe", HookKind::mouse, 350), "Ganchos correctos. «Win» (w.exe) acaba de ralentizar el gancho del ratón a 350 ms: vigila esa aplicación."},
      {format_mouse_hook_missing_message(" Spanish "), "El gancho del ratón no está instalado. Cierra otros programas de reasignación del ratón (X-Mouse, MouseInc) y reinicia Velutrin."},
      {format_hooks_missing_message(" Spanish "), "Los ganchos no están instalados. Otra aplicación puede haber bloqueado la cadena (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager) o Windows rechaza nuevos ganchos. Reinicia Velutrin."},
      {format_hook_silent_while_active_message(" Spanish ", true, false), "Gancho del ratón: ya no llegan eventos aunque el usuario está activo. Puede que Windows haya cortado la conexión sin avisar (una aplicación en primer plano tardó demasiado). La reinstalación es automática."},
      {format_keyboard_hook_missing_message(" Spanish "), "El gancho de teclado no está instalado. Cierra otras herramientas de teclado de bajo nivel (Punto Switcher, AutoHotkey, Key Manager) y reinicia Velutrin."},
      {format_hotkey_conflict_message(" Spanish ", "Alt+Y"), "Parece que el atajo Alt+Y ya lo usa otra aplicación.\n\nVelutrin puede interceptarlo con su gancho de teclado. ¿Continuar?"},
      {format_touchpad_toggle_failed_message(" Spanish ", "code 5"), "No se pudo cambiar el estado del panel táctil. La casilla no ha cambiado. Los detalles están en touchpad.log, junto al programa.\n\ncode 5"},
      {format_learn_word_prompt_message(" Spanish ", "привет", "en"), "Has restaurado la palabra «привет» con doble Shift.\n¿Añadirla al diccionario de usuario de inglés?"},
      {format_learn_word_prompt_message(" Spanish ", "hello", "ru"), "Has restaurado la palabra «hello» con doble Shift.\n¿Añadirla al diccionario de usuario de ruso?"},
      {format_voice_model_missing_message(" Spanish "), "Primero descarga el modelo en la configuración del dictado por voz. Pulsa Aceptar en esta ventana para empezar la descarga."},
      {format_voice_start_failed_message(" Spanish ", "no microphone"), "No se pudo iniciar la grabación de voz.\n\nno microphone\n\nComprueba el micrófono o vuelve a descargar el modelo en la configuración."},
      {format_voice_model_load_failed_message(" Spanish ", "bad file"), "No se pudo cargar el modelo.\n\nbad file\n\nIntenta descargarlo de nuevo."},
      {format_hooks_healthy_message("DE-de"), "Hooks in Ordnung."},
      {format_hooks_healthy_idle_message("DE-de"), "Hooks in Ordnung (Benutzer inaktiv)."},
      {format_hook_hung_message("DE-de", false, true, "Editor {}", "app.exe", 1200), "Tastatur-Hook: keine Reaktion mehr, nachdem „Editor {}“ (app.exe) 1200 ms lang hing. Velutrin installiert automatisch neu."},
      {format_hook_silent_after_slow_callback_message("DE-de", false, false, "Title", "p.exe", 0), "Tastatur- und Maus-Hooks: keine Ereignisse mehr. Letzter langsamer Callback: „Title“ (p.exe), 0 ms. Velutrin installiert automatisch neu."},
      {format_hook_slow_warning_message("DE-de", "Win", "w.exe", HookKind::keyboard, 18446744073709551615ULL), "Warnung: „Win“ (w.exe) reagiert nicht und hat den Tastatur-Hook 18446744073709551615 ms lang gehalten. Hält das an, trennt Windows uns."},
      {format_hook_slowed_notice_message("DE-de", "Win", "w.exe", HookKind::mouse, 350), "Hooks in Ordnung. Gerade hat „Win“ (w.exe) den Maus-Hook auf 350 ms verlangsamt. Behalten Sie diese App im Blick."},
      {format_mouse_hook_missing_message("DE-de"), "Der Maus-Hook ist nicht installiert. Schließen Sie andere Programme zur Maustastenumbelegung (X-Mouse, MouseInc) und starten Sie Velutrin neu."},
      {format_hooks_missing_message("DE-de"), "Die Hooks sind nicht installiert. Eine andere App blockiert möglicherweise die Kette (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), oder Windows lehnt neue Hooks ab. Starten Sie Velutrin neu."},
      {format_hook_silent_while_active_message("DE-de", true, false), "Maus-Hook: keine Ereignisse mehr, obwohl der Benutzer aktiv ist. Windows hat die Verbindung möglicherweise ohne Meldung getrennt (eine App im Vordergrund brauchte zu lange). Velutrin installiert automatisch neu."},
      {format_keyboard_hook_missing_message("DE-de"), "Der Tastatur-Hook ist nicht installiert. Schließen Sie andere Low-Level-Tastaturprogramme (Punto Switcher, AutoHotkey, Key Manager) und starten Sie Velutrin neu."},
      {format_hotkey_conflict_message("DE-de", "Alt+Y"), "Das Tastenkürzel Alt+Y scheint bereits von einer anderen App belegt zu sein.\n\nVelutrin kann es mit seinem Tastatur-Hook abfangen. Fortfahren?"},
      {format_touchpad_toggle_failed_message("DE-de", "code 5"), "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in touchpad.log im Programmordner.\n\ncode 5"},
      {format_learn_word_prompt_message("DE-de", "привет", "en"), "Sie haben das Wort „привет“ mit doppeltem Shift wiederhergestellt.\nZum Benutzerwörterbuch (Englisch) hinzufügen?"},
      {format_learn_word_prompt_message("DE-de", "hello", "ru"), "Sie haben das Wort „hello“ mit doppeltem Shift wiederhergestellt.\nZum Benutzerwörterbuch (Russisch) hinzufügen?"},
      {format_voice_model_missing_message("DE-de"), "Laden Sie zuerst in den Einstellungen der Spracheingabe das Modell herunter. Klicken Sie hier auf OK, um den Download zu starten."},
      {format_voice_start_failed_message("DE-de", "no microphone"), "Die Sprachaufnahme konnte nicht gestartet werden.\n\nno microphone\n\nPrüfen Sie das Mikrofon, oder laden Sie das Modell in den Einstellungen erneut herunter."},
      {format_voice_model_load_failed_message("DE-de", "bad file"), "Das Modell konnte nicht geladen werden.\n\nbad file\n\nVersuchen Sie, es erneut herunterzuladen."},
      {format_hooks_healthy_message("RU"), "Перехватчики в порядке."},
      {format_hooks_healthy_idle_message("RU"), "Перехватчики в порядке (пользователь неактивен)."},
      {format_hook_hung_message("RU", false, true, "Editor {}", "app.exe", 1200), "Перехватчик клавиатуры: нет ответа после зависания «Editor {}» (app.exe) на 1200 мс. Идёт автоматическая переустановка."},
      {format_hook_silent_after_slow_callback_message("RU", false, false, "Title", "p.exe", 0), "Перехватчики клавиатуры и мыши: события больше не поступают. Последний медленный вызов: «Title» (p.exe), 0 мс. Идёт автоматическая переустановка."},
      {format_hook_slow_warning_message("RU", "Win", "w.exe", HookKind::keyboard, 18446744073709551615ULL), "Внимание: «Win» (w.exe) не отвечает: перехватчик клавиатуры удерживался 18446744073709551615 мс. Если это повторится, Windows отключит нас."},
      {format_hook_slowed_notice_message("RU", "Win", "w.exe", HookKind::mouse, 350), "Перехватчики в порядке. Только что из-за «Win» (w.exe) перехватчик мыши замедлился до 350 мс — следите за этим приложением."},
      {format_mouse_hook_missing_message("RU"), "Перехватчик мыши не установлен. Закройте другие программы переназначения кнопок мыши (X-Mouse, MouseInc) и перезапустите Velutrin."},
      {format_hooks_missing_message("RU"), "Перехватчики не установлены. Другое приложение могло заблокировать цепочку (Punto Switcher, AutoHotkey, X-Mouse, MouseInc, Key Manager), или Windows отклоняет новые перехватчики. Перезапустите Velutrin."},
      {format_hook_silent_while_active_message("RU", true, false), "Перехватчик мыши: события больше не поступают, хотя пользователь активен. Возможно, Windows отключила перехват без предупреждения (приложение впереди нас слишком долго держало цепочку). Идёт автоматическая переустановка."},
      {format_keyboard_hook_missing_message("RU"), "Перехватчик клавиатуры не установлен. Закройте другие низкоуровневые программы для клавиатуры (Punto Switcher, AutoHotkey, Key Manager) и перезапустите Velutrin."},
      {format_hotkey_conflict_message("RU", "Alt+Y"), "Похоже, сочетание Alt+Y уже занято другим приложением.\n\nVelutrin может обрабатывать его через свой перехватчик клавиатуры. Продолжить?"},
      {format_touchpad_toggle_failed_message("RU", "code 5"), "Не удалось переключить тачпад. Флажок не изменён. Подробности сохранены в touchpad.log рядом с программой.\n\ncode 5"},
      {format_learn_word_prompt_message("RU", "привет", "en"), "Вы восстановили слово «привет» двойным нажатием Shift.\nДобавить его в пользовательский словарь (английский)?"},
      {format_learn_word_prompt_message("RU", "hello", "ru"), "Вы восстановили слово «hello» двойным нажатием Shift.\nДобавить его в пользовательский словарь (русский)?"},
      {format_voice_model_missing_message("RU"), "Сначала загрузите модель в настройках голосового ввода. Нажмите OK в этом окне, чтобы начать загрузку."},
      {format_voice_start_failed_message("RU", "no microphone"), "Не удалось начать голосовую запись.\n\nno microphone\n\nПроверьте микрофон или загрузите модель заново в настройках."},
      {format_voice_model_load_failed_message("RU", "bad file"), "Модель не загрузилась.\n\nbad file\n\nПопробуйте загрузить её снова."},
  };
  // EXPECT_EQ goes on after a mismatch, so one run shows every wrong row. No row number is
  // printed; the two texts in the failure output tell which row it was.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Window titles, process names and error details can hold braces or percent signs. They have to
// reach the box unchanged, so a builder must fill its template in a single pass and leave what it
// has inserted alone.
TEST(Messages, ArgumentsAreInsertedLiterallyInOnePass) {
  // The shortcut "{}{}" goes into the one place meant for it and comes out as it went in. A
  // further pass over the finished text would find two places that the template never had.
  EXPECT_EQ(format_hotkey_conflict_message("en", "{}{}"),
            "{}{} already appears to be occupied by another app.\n\nVelutrin can intercept this shortcut with its "
            "keyboard hook. Continue?");
  // Percent signs mean nothing here either. Used as the format of a printf-style function, this
  // text would make %s and %n read arguments that do not exist.
  EXPECT_EQ(format_voice_model_load_failed_message("en", "%s %n {}"),
            "The model failed to load.\n\n%s %n {}\n\nTry downloading it again.");
  // Title and process name are both "{}" and the duration is 7. If the values were filled in one
  // at a time, each from the start of the text, the process name would land in the braces the
  // title had just brought, and a later value would then take the title's place. The right result
  // keeps both pairs of braces and puts 7 before "ms".
  EXPECT_EQ(format_hook_slow_warning_message("en", "{}", "{}", HookKind::keyboard, 7),
            "Warning: {} ({}) is not responding and held the keyboard hook for 7 ms. If this keeps up, Windows will unhook "
            "us.");
}

// Where the data folder is not the program's folder (Linux), the box says
// the log is in the data folder; the block's own failure sentences come in
// the box's language, texts of the system as they are.
TEST(Messages, TouchpadBoxNamesTheLogsPlaceAndSpeaksOneLanguage) {
  using enum TouchpadLogPlace;
  // The formatter gets the details as plain text, so the English sentence itself is what a failure
  // is recognised by: "Touchpad device not found." becomes "Тачпад не найден." for ru. Rewording
  // such a sentence where it is produced, without changing the formatter too, would let the
  // English through. The last row is a text that is not recognised: it carries a system error and
  // stays as it is, even in a Russian box.
  const std::vector<std::pair<std::string, std::string>> cases{
      {format_touchpad_toggle_failed_message("ru", "Touchpad device not found.", data_folder),
       "Не удалось переключить тачпад. Флажок не изменён. Подробности сохранены в touchpad.log в папке данных.\n\n"
       "Тачпад не найден."},
      {format_touchpad_toggle_failed_message("en", "Touchpad device not found.", data_folder),
       "Could not change the touchpad state. The checkbox was not changed. Details are saved in touchpad.log in the "
       "data folder.\n\nTouchpad device not found."},
      {format_touchpad_toggle_failed_message("de", "Administrator approval was not granted.", beside_program),
       "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in "
       "touchpad.log im Programmordner.\n\nDie Administratorfreigabe wurde nicht erteilt."},
      {format_touchpad_toggle_failed_message("es", "Touchpad operation timed out.", data_folder),
       "No se pudo cambiar el estado del panel táctil. La casilla no ha cambiado. Los detalles están en touchpad.log, "
       "en la carpeta de datos.\n\nSe agotó el tiempo de la operación del panel táctil."},
      {format_touchpad_toggle_failed_message("de", "A touchpad operation is already running.", data_folder),
       "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in "
       "touchpad.log im Datenordner.\n\nEin Touchpad-Vorgang läuft bereits."},
      {format_touchpad_toggle_failed_message("ru", "Cannot change device state: X (CM error 5)", beside_program),
       "Не удалось переключить тачпад. Флажок не изменён. Подробности сохранены в touchpad.log рядом с программой."
       "\n\nCannot change device state: X (CM error 5)"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// Empty details leave the blank line at the end of the text, as the message is not trimmed. The
// log's place is left out of this call, and the expected words are the ones beside_program gives.
TEST(Messages, TouchpadDetailsMayBeEmpty) {
  EXPECT_EQ(format_touchpad_toggle_failed_message("de", ""),
            "Das Touchpad konnte nicht umgeschaltet werden. Das Kontrollkästchen wurde nicht geändert. Details stehen in "
            "touchpad.log im Programmordner.\n\n");
}

// The last argument picks the dictionary named in the question, and it is matched more strictly
// than the interface language. "en" names the English dictionary; the other values tried here,
// "xx" and "EN", name the Russian one. So a caller that means English has to pass the code in
// lower case.
TEST(Messages, LearnWordDictionaryName) {
  EXPECT_EQ(format_learn_word_prompt_message("de", "ghbdtn", "en"),
            "Sie haben das Wort „ghbdtn“ mit doppeltem Shift wiederhergestellt.\nZum Benutzerwörterbuch (Englisch) "
            "hinzufügen?");
  EXPECT_EQ(format_learn_word_prompt_message("de", "ghbdtn", "xx"),
            "Sie haben das Wort „ghbdtn“ mit doppeltem Shift wiederhergestellt.\nZum Benutzerwörterbuch (Russisch) "
            "hinzufügen?");
  EXPECT_EQ(format_learn_word_prompt_message("en", "rjn", "EN"),
            "You restored the word \"rjn\" with double Shift.\nAdd it to the user Russian dictionary?");
}

// The text is checked in pieces: its opening shows that the right language was chosen, and the
// download address and the name WebView2 have to be there in each language. The words in between
// may be reworded without touching this test.
TEST(Messages, TheMissingWebViewRuntimeIsToldInTheUsersLanguageWithWhereToGetIt) {
  const std::string link = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
  struct Case {
    std::string_view language, opening;
  };
  for (const Case& c : {Case{"en", "Velutrin's windows need"}, Case{"es", "Las ventanas de Velutrin"},
                        Case{"de", "Die Fenster von Velutrin"}, Case{"ru", "Для окон Velutrin"}}) {
    const std::string text = format_page_runtime_missing_message(c.language);
    EXPECT_TRUE(text.starts_with(c.opening)) << text;
    EXPECT_NE(text.find(link), std::string::npos) << text;
    EXPECT_NE(text.find("WebView2"), std::string::npos) << text;
  }
}

// The shortcuts that work from any program are named as readers of each
// language name them: in Russian "глобальные сочетания клавиш", not a word
// for word rendering of "desktop shortcuts".
TEST(Messages, TheShortcutsThatWorkFromAnyProgramAreNamedInTheReadersWords) {
  // The search is byte for byte: the phrase has to appear in lower case and in this grammatical
  // form, so a new sentence that declines it would need a change here.
  const std::string russian = format_keyboard_hook_unavailable_message("ru");
  EXPECT_NE(russian.find("глобальные сочетания клавиш"), std::string::npos) << russian;
  EXPECT_EQ(russian.find("рабочего стола"), std::string::npos) << russian;
}

// Blank windows are told in the user's language: each text differs from
// the English one and from the others of its language, and none is empty.
TEST(Messages, BlankWindowsAreToldInTheUsersLanguage) {
  using Builder = std::string (*)(std::string_view);
  // Adding a parameter to one of these functions, even one with a default value, changes its type,
  // and it would no longer convert to Builder. The list would then stop compiling; a lambda
  // without captures that makes the call can take its place.
  const std::vector<Builder> builders{format_page_engine_keeps_failing_message, format_page_keeps_stopping_message,
                                      format_page_windows_left_blank_message};
  // The loop below shows that the texts differ, not that they say the right thing or are in the
  // right language, so two openings are fixed here.
  EXPECT_TRUE(format_page_keeps_stopping_message("en").starts_with("A Velutrin window stopped working"));
  EXPECT_TRUE(format_page_keeps_stopping_message("ru").starts_with("Окно Velutrin перестало работать"));
  for (const std::string_view language : {"en", "es", "de", "ru"}) {
    // A new set for each language, as the texts are compared with one another within a language;
    // the comparison with English is a separate check.
    std::set<std::string> texts;
    for (const Builder build : builders) {
      const std::string text = build(language);
      // This is also the check for emptiness: an empty text cannot contain the program's name.
      EXPECT_NE(text.find("Velutrin"), std::string::npos) << language << ": " << text;
      // For "en" both sides would come from the same call, and the check would fail.
      if (language != "en") {
        EXPECT_NE(text, build("en")) << language;
      }
      // insert tells in second whether the text was new. The second or third builder fails here if
      // it repeats an earlier text, as when a translation was copied from one message to another.
      EXPECT_TRUE(texts.insert(text).second) << language << ": " << text;
    }
  }
}

// The flag tells why the launch was refused. With true, the copy already running did not answer in
// time; the text explains that by itself, and the reason passed in is left out. With false, the
// reason is the useful part and follows the opening sentence after a blank line, untranslated.
TEST(Messages, ALaunchThatCouldNotStartIsToldInTheUsersLanguage) {
  struct Case {
    // busy is the opening of its text and is compared with starts_with. failed is the complete
    // sentence, since the text for the false case is compared whole, with the blank line and the
    // reason added.
    std::string_view language, busy, failed;
  };
  for (const Case& c : {Case{"en", "Velutrin did not start: the Velutrin that is already running did not respond in time.",
                             "Velutrin could not start."},
                        Case{"es", "Velutrin no se ha iniciado:", "No se pudo iniciar Velutrin."},
                        Case{"de", "Velutrin wurde nicht gestartet:", "Velutrin konnte nicht gestartet werden."},
                        Case{"ru", "Velutrin не запустился:", "Не удалось запустить Velutrin."}}) {
    SCOPED_TRACE(c.language);
    const std::string busy = format_launch_refused_message(c.language, true, "the socket said no");
    EXPECT_TRUE(busy.starts_with(c.busy)) << busy;
    EXPECT_EQ(busy.find("the socket said no"), std::string::npos) << busy;
    EXPECT_EQ(format_launch_refused_message(c.language, false, "cannot lock /run/x: Permission denied"),
              std::string(c.failed) + "\n\ncannot lock /run/x: Permission denied");
  }
}

// Every text the program shows of its own in one language: its boxes, the
// Health lines and the tray's and windows' names.
std::vector<std::string> program_texts(std::string_view language) {
  // The arguments are mostly short and neutral, such as "x", "T" and "p.exe", so that a word found
  // by the tests below comes from the message and not from what was put into it. A builder missing
  // from this list is not seen by those tests, so a new one has to be added by hand.
  std::vector<std::string> texts{
      format_hooks_healthy_message(language),
      format_hooks_healthy_idle_message(language),
      format_keyboard_hook_unavailable_message(language),
      format_keyboard_hook_unavailable_message(language, {false, false, false, false}),
      format_mouse_hook_missing_message(language),
      format_hooks_missing_message(language),
      format_keyboard_hook_missing_message(language),
      format_hotkey_conflict_message(language, "Alt+Y"),
      format_touchpad_toggle_failed_message(language, "Touchpad device not found."),
      format_learn_word_prompt_message(language, "ghbdtn", "ru"),
      format_voice_model_missing_message(language),
      format_voice_start_failed_message(language, "x"),
      format_voice_model_load_failed_message(language, "x"),
      format_page_runtime_missing_message(language),
      format_page_engine_keeps_failing_message(language),
      format_page_keeps_stopping_message(language),
      format_page_windows_left_blank_message(language),
      format_launch_refused_message(language, true, ""),
      format_quit_refused_message(language, true, ""),
  };
  // Two flags give four combinations, and with four builders that adds 16 texts to the 19 above.
  // The combinations matter because the flags pick different words, for the keyboard hook, the
  // mouse hook or both, and an unwanted word may sit in just one of them.
  for (const bool keyboard : {false, true}) {
    for (const bool mouse : {false, true}) {
      texts.emplace_back(format_hook_kind_label(language, keyboard, mouse));
      texts.push_back(format_hook_hung_message(language, keyboard, mouse, "T", "p.exe", 5));
      texts.push_back(format_hook_silent_after_slow_callback_message(language, keyboard, mouse, "T", "p.exe", 5));
      texts.push_back(format_hook_silent_while_active_message(language, keyboard, mouse));
    }
  }
  const UiStrings& strings = ui_strings_for_language(language);
  // These 22 texts bring the total to 57. The two language names are checked for presence further
  // up and are not part of this list.
  for (const std::string_view text :
       {strings.tray_editor, strings.tray_clipboard, strings.tray_voice_input, strings.tray_text_correction,
        strings.tray_settings, strings.tray_website, strings.tray_exit, strings.tray_touchpad_lock,
        strings.tray_region_screenshot, strings.title_editor, strings.title_screenshot, strings.title_settings,
        strings.title_clipboard_history, strings.title_onboarding, strings.title_voice_prompt,
        strings.title_voice_install_notice, strings.title_update_notice, strings.title_voice_help,
        strings.title_text_correction_help, strings.voice_dialog_caption, strings.hotkey_conflict_caption,
        strings.add_to_dictionary_caption}) {
    // A string_view does not turn into a std::string by itself, so push_back(text) would not
    // compile; emplace_back builds the string in place, and the vector owns that copy.
    texts.emplace_back(text);
  }
  return texts;
}

// The pages speak to a Spanish reader with tú; the program's own boxes do
// the same, not with usted.
TEST(Messages, SpanishBoxesSpeakAsThePagesDo) {
  // Formal verb forms, searched for as plain substrings with case counted. The space after "Pulse"
  // and "vuelva" ends the word there, so "vuelvas", which goes with tú, does not match. For
  // example, the text about a model that failed to load says "Intenta descargarlo", which does not
  // contain "Intente".
  const std::vector<std::string> usted{"descargue", "Pulse ", "Compruebe", "Intente", "Instale", "vuelva ",
                                       "Espere",    "repare", "Devolvió"};
  for (const std::string& text : program_texts("es")) {
    for (const std::string& form : usted) EXPECT_EQ(text.find(form), std::string::npos) << form << " in " << text;
  }
}

// One word per concept, the pages' word: the hook is "перехватчик" and
// "gancho" as the Health tab names it; a checkbox, a shortcut and the
// settings window are called what the pages call them; no slang or coined
// words.
TEST(Messages, EachLanguageNamesAConceptWithThePagesWord) {
  // These are substrings with case counted, which is why "хук" and "Хук" both stand in the list.
  // "переназначател" is cut before its ending so that it matches the noun in its various cases,
  // while "переназначения", used in the message about the missing mouse hook, does not match. A
  // short entry can also hit inside a longer word, so check a new one against the existing texts.
  // German has no entry for "Hook", because that is the word its texts use.
  const struct {
    std::string_view language;
    std::vector<std::string> not_used;
  } languages[] = {
      {"ru", {"хук", "Хук", "хоткей", "Хоткей", "галка", "Галка", "переназначател"}},
      {"es", {"hook", "Hook", "remapeador", "Ajustes", "ajustes", "de touchpad", "Mayús"}},
      {"de", {"Remapper", "Tastenbelegungen", "Webseite", "Zwischenablage-Verlauf", "Die Auswahl", "Umschalt", "Strg"}},
  };
  // The binding takes the fields by position, so language has to stay first in the struct. The
  // array's size comes from its rows, and another language needs nothing more than a row.
  for (const auto& [language, not_used] : languages) {
    for (const std::string& text : program_texts(language)) {
      for (const std::string& word : not_used) EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
    }
  }
}

// The filling is plainer than std::format: arguments go in from left to right, a wrong number of
// them is no error, and doubled braces are no escape.
TEST(Placeholders, FilledInOrderWithNothingAddedOrTrimmed) {
  // The arguments keep their own spaces: " a " meets " and ", which leaves two spaces between the
  // words, and the line break at the end stays too.
  EXPECT_EQ(fill_placeholders("{} and {}", {" a ", "b\n"}), " a  and b\n");
  // With too few arguments the first place takes x and the other two stay as written.
  EXPECT_EQ(fill_placeholders("{}{}{}", {"x"}), "x{}{}");
  // Arguments left over are dropped without an error.
  EXPECT_EQ(fill_placeholders("none", {"x", "y"}), "none");
  // std::format would print the doubled braces as "{}". Here the inner pair is an ordinary place
  // and the outer braces are plain text, so v ends up between them.
  EXPECT_EQ(fill_placeholders("{{}}", {"v"}), "{v}");
  EXPECT_EQ(fill_placeholders("", {}), "");
}

}  // namespace
}  // namespace velutrin::localization
