#pragma once
// Each control issue adds one section: a function that fills a column of
// the gallery with its controls (called once per theme).
class QWidget;

void AddButtonsAndSwitchesSection(QWidget* column);
void AddChoiceAndGroupSection(QWidget* column);
void AddPanelsAndListsSection(QWidget* column);
void AddValueEntrySection(QWidget* column);
void AddThemedAndParamsSection(QWidget* column);
void AddStatusTraceXmlSection(QWidget* column);
void AddMatrixAndWizardSection(QWidget* column);
