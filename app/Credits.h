#pragma once

#include <QString>

// The credit lines of the About page's memos, one line per "\n", as the window description
// holds them (Memo1 and Memo2's plainText). Memo1 names what the shipped dictionary is made of:
// the open lexicon, its authors as its licence names them, its licence, and the number of
// entries, which the dictionary's tests hold to the built one (and NOTICE, the manual page, the
// package description and the metainfo to the same words).

inline const QString Memo1Text = QStringLiteral(
    "Основано на тексте Удмуртско-русского словаря: \n"
    "открытого лексикона удмуртского языка uniparser-grammar-udm (в программе 54 130 статей);\n"
    "авторы лексикона: Timofey Arkhangelskiy, Maria Medvedeva, UdmFRC UB RAS, Egor Kashkin;\n"
    "лицензия MIT, © 2014–2026, https://github.com/timarkh/uniparser-grammar-udm\n"
    "Словарь содержит дополнения.");

inline const QString Memo2Text = QStringLiteral(
    "Программирование: разработчики проекта Tolvarin.\n"
    "Руководители проекта: координатор (сообщество Tolvarin), консультант (сообщество партнёров).");
