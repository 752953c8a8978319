#pragma once

#include <QString>

// The About page's link targets: complete addresses, fixed in the program and never read from
// outside. A web address, or "mailto:" and a mail address alone (no subject, no body).

// The program's site; Label3 shows it after "Сайт программы: ".
inline const QString ProgramSiteUrl = QStringLiteral("https://tolvarin.org");
// The forum page where the program is discussed.
inline const QString ForumPageUrl = QStringLiteral("https://tolvarin.org/forum/");
// Questions about the working of the software.
inline const QString DevelopersMailUrl = QStringLiteral("mailto:dev@tolvarin.org");
// Questions about the content of the dictionary.
inline const QString DictionaryMailUrl = QStringLiteral("mailto:dictionary@tolvarin.org");
// The partner community's site; Label8's whole caption.
inline const QString PartnerSiteUrl = QStringLiteral("https://community.tolvarin.org");
// The download page of the dictionary's PDF version.
inline const QString PdfPageUrl = QStringLiteral("https://tolvarin.org/download/pdf/");
// The dictionary as a .doc file, downloaded directly.
inline const QString DocFileUrl = QStringLiteral("https://tolvarin.org/download/udm-rus.doc");
// Courses of the Udmurt language.
inline const QString CoursesMailUrl = QStringLiteral("mailto:courses@tolvarin.org");
