#pragma once

class MainWindow;
class PrintArea;

// Connects "Журнал продаж" of the main window: the journal window (made once and reused) for the register chosen
// in the main window, printing through the print area's data module and the forms of "ReportsSales".
void setupJournalArea(MainWindow* window, PrintArea* print);
