#pragma once

#include <QWidget>

#include "platform/controls/TImage.h"
#include "platform/controls/TLabel.h"
#include "platform/controls/TMemo.h"

// The About page's controls, named as the window names them.
struct AboutPage {
    controls::TLabel* Label3 = nullptr;
    controls::TLabel* Label4 = nullptr;
    controls::TLabel* Label5 = nullptr;
    controls::TLabel* Label6 = nullptr;
    controls::TLabel* Label7 = nullptr;
    controls::TLabel* Label8 = nullptr;
    controls::TImage* Image1 = nullptr;
    controls::TLabel* Label9 = nullptr;
    controls::TLabel* Label10 = nullptr;
    controls::TLabel* Label11 = nullptr;
    controls::TMemo* Memo1 = nullptr;
    controls::TMemo* Memo2 = nullptr;
};

// Creates the controls on `page` (867 x 621, the window's font) in the window's order, at its
// positions and with its fonts, and connects each link label to its target.
AboutPage buildAboutPage(QWidget* page);
