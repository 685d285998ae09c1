#pragma once
// Each control issue adds one section: a function that fills a column of
// the gallery with its controls (called once per theme).
#include "theme/KelStyleManager.h"

class QScrollArea;
class QString;
class QWidget;

// The gallery's window: both themes' columns in `window`, which scrolls over
// them, sized to show them whole where the screen has the room.
void FillGalleryWindow(QScrollArea& window);

// Every section on a gradient panel of its own styled as `theme` (its own
// stylers, so that both themes can show at once), under a title.
QWidget* GalleryColumn(QWidget* parent, EKelTheme theme, const QString& title);

void AddButtonsAndSwitchesSection(QWidget* column);
void AddChoiceAndGroupSection(QWidget* column);
void AddPanelsAndListsSection(QWidget* column);
void AddValueEntrySection(QWidget* column);
void AddThemedAndParamsSection(QWidget* column);
void AddStatusTraceXmlSection(QWidget* column);
void AddMatrixAndWizardSection(QWidget* column);
