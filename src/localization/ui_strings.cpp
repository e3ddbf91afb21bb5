// The fixed text tables, copied byte for byte from the product's texts. Keep
// this file UTF-8; the literals are plain narrow strings.
#include "localization/ui_strings.h"

#include "localization/language.h"

namespace velutrin::localization {
namespace {

// Besides serving English, this table is what the lookup below falls back to. Designated
// initializers must follow the order in which UiStrings declares its fields, or the file does not
// compile. A field left out is no error in the language: it silently takes its default value, so a
// field added to UiStrings needs a line in each of the four tables.
constexpr UiStrings kEnStrings{
    .tray_editor = "Editor",
    .tray_clipboard = "Clipboard",
    .tray_voice_input = "Voice input",
    .tray_text_correction = "Text correction",
    .tray_settings = "Settings",
    .tray_website = "Website",
    .tray_exit = "Exit",
    .tray_touchpad_lock = "Touchpad lock",
    .tray_region_screenshot = "Region screenshot",
    .title_editor = "Editor",
    .title_screenshot = "Screenshot",
    .title_settings = "Velutrin Settings",
    .title_clipboard_history = "Clipboard history",
    .title_onboarding = "Welcome to Velutrin",
    .title_voice_prompt = "Voice dictation",
    .title_voice_install_notice = "Voice dictation enabled",
    .title_update_notice = "Update available",
    .title_voice_help = "Voice input help",
    .title_text_correction_help = "Text correction help",
    .voice_dialog_caption = "Voice dictation",
    .hotkey_conflict_caption = "Velutrin hotkey conflict",
    .add_to_dictionary_caption = "Add to dictionary?",
    .language_name_russian = "Russian",
    .language_name_english = "English",
};

// Accented letters take two bytes in UTF-8, so "inglés" is six letters but seven bytes; a length
// taken from these texts counts bytes. The two language names start in lower case, as Spanish
// writes them inside a sentence, while the English and German tables capitalize theirs.
constexpr UiStrings kEsStrings{
    .tray_editor = "Editor",
    .tray_clipboard = "Portapapeles",
    .tray_voice_input = "Dictado por voz",
    .tray_text_correction = "Corrección de texto",
    .tray_settings = "Configuración",
    .tray_website = "Sitio web",
    .tray_exit = "Salir",
    .tray_touchpad_lock = "Bloqueo del panel táctil",
    .tray_region_screenshot = "Captura de zona",
    .title_editor = "Editor",
    .title_screenshot = "Captura",
    .title_settings = "Configuración de Velutrin",
    .title_clipboard_history = "Historial del portapapeles",
    .title_onboarding = "Bienvenido a Velutrin",
    .title_voice_prompt = "Dictado por voz",
    .title_voice_install_notice = "Dictado por voz activado",
    .title_update_notice = "Actualización disponible",
    .title_voice_help = "Ayuda del dictado por voz",
    .title_text_correction_help = "Ayuda de corrección de texto",
    .voice_dialog_caption = "Dictado por voz",
    .hotkey_conflict_caption = "Conflicto de atajo de Velutrin",
    .add_to_dictionary_caption = "¿Añadir al diccionario?",
    .language_name_russian = "ruso",
    .language_name_english = "inglés",
};

// One German word can stand for two English ones: "Spracheingabe" fills tray_voice_input,
// title_voice_prompt and voice_dialog_caption, where English has "Voice input" for the first and
// "Voice dictation" for the others. The fields therefore stay separate even where their texts
// match, and a text does not identify its field.
constexpr UiStrings kDeStrings{
    .tray_editor = "Editor",
    .tray_clipboard = "Zwischenablage",
    .tray_voice_input = "Spracheingabe",
    .tray_text_correction = "Textkorrektur",
    .tray_settings = "Einstellungen",
    .tray_website = "Website",
    .tray_exit = "Beenden",
    .tray_touchpad_lock = "Touchpad sperren",
    .tray_region_screenshot = "Bereichs-Screenshot",
    .title_editor = "Editor",
    .title_screenshot = "Screenshot",
    .title_settings = "Velutrin-Einstellungen",
    .title_clipboard_history = "Zwischenablageverlauf",
    .title_onboarding = "Willkommen bei Velutrin",
    .title_voice_prompt = "Spracheingabe",
    .title_voice_install_notice = "Spracheingabe aktiviert",
    .title_update_notice = "Update verfügbar",
    .title_voice_help = "Hilfe zur Spracheingabe",
    .title_text_correction_help = "Hilfe zur Textkorrektur",
    .voice_dialog_caption = "Spracheingabe",
    .hotkey_conflict_caption = "Velutrin-Tastenkürzel-Konflikt",
    .add_to_dictionary_caption = "Zum Wörterbuch hinzufügen?",
    .language_name_russian = "Russisch",
    .language_name_english = "Englisch",
};

// Cyrillic letters take two bytes each, so "Выход" is five letters and ten bytes; cutting such a
// text at an arbitrary byte can split a letter. The product name stays in Latin script within the
// Russian texts.
constexpr UiStrings kRuStrings{
    .tray_editor = "Редактор",
    .tray_clipboard = "Буфер обмена",
    .tray_voice_input = "Голосовой ввод",
    .tray_text_correction = "Исправление текста",
    .tray_settings = "Настройки",
    .tray_website = "Сайт",
    .tray_exit = "Выход",
    .tray_touchpad_lock = "Блокировка тачпада",
    .tray_region_screenshot = "Скриншот области",
    .title_editor = "Редактор",
    .title_screenshot = "Скриншот",
    .title_settings = "Настройки Velutrin",
    .title_clipboard_history = "История буфера обмена",
    .title_onboarding = "Добро пожаловать в Velutrin",
    .title_voice_prompt = "Голосовой ввод",
    .title_voice_install_notice = "Голосовой ввод включён",
    .title_update_notice = "Доступно обновление",
    .title_voice_help = "Помощь по голосовому вводу",
    .title_text_correction_help = "Помощь по исправлению текста",
    .voice_dialog_caption = "Голосовой ввод",
    .hotkey_conflict_caption = "Конфликт сочетания клавиш Velutrin",
    .add_to_dictionary_caption = "Добавить в словарь?",
    .language_name_russian = "русский",
    .language_name_english = "английский",
};
}  // namespace

// Hands out a reference to one of the constant tables above, not a copy. They have static storage,
// so the reference stays valid for the whole run and the caller owns nothing. The choice is made
// afresh from the argument on each call, so a reference kept across a language change still shows
// the former language.
const UiStrings& ui_strings_for_language(std::string_view ui_language) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when Language gains a value. For example, Language::german selects kDeStrings, whose tray_exit
  // is "Beenden".
  switch (language_of(ui_language)) {
    case Language::spanish:
      return kEsStrings;
    case Language::german:
      return kDeStrings;
    case Language::russian:
      return kRuStrings;
    case Language::english:
      break;
  }
  // Reached for English through the break, and for a value that matches no case, so every path
  // returns a table.
  return kEnStrings;
}

}  // namespace velutrin::localization
