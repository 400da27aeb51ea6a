// Qt's own texts (standard buttons, the file dialog, its overwrite question) in the desktop's
// language, as the system dialogs of the Windows programs follow the language of Windows.
#pragma once

class QLocale;

// Loads Qt's translations for `locale` from Qt's translations folder into the running
// application, in place of those an earlier call loaded. A language Qt has no translation for
// leaves Qt's English texts, as does English itself. Returns whether a translation was loaded.
bool LoadQtTranslations(const QLocale& locale);
