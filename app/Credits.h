#pragma once

#include <QString>

// The credit lines of the About page's memos, one line per "\n", as the window description
// holds them (Memo1 and Memo2's plainText). The printed dictionary is described, not its people.

inline const QString Memo1Text = QStringLiteral(
    "Основано на тексте Удмуртско-русского словаря: \n"
    "около 50 000 слов; издание академического института языка и литературы.\n"
    "Составители: коллектив составителей словаря.\n"
    "Ответственный редактор: научный редактор издания. — Ижевск, 2008. — 925 с.\n"
    "Словарь содержит дополнения.");

inline const QString Memo2Text = QStringLiteral(
    "Программирование: разработчики проекта Tolvarin.\n"
    "Руководители проекта: координатор (сообщество Tolvarin), консультант (сообщество партнёров).");
