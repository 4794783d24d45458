#pragma once

class QAction;

// Every menu item and tool button of the main window, by what it does. The main window creates them all (items of
// an area not yet wired stay disabled); each area (products, register operations, journal, print) connects and
// enables its own in its setup.
struct MainActions {
    // "Файл"
    QAction* newDatabase = nullptr;
    QAction* openDatabase = nullptr;
    QAction* openServerDatabase = nullptr;
    QAction* saveDatabaseAs = nullptr;
    QAction* importBase = nullptr;
    QAction* exportBase = nullptr;
    QAction* print = nullptr;
    QAction* settings = nullptr;
    QAction* exit = nullptr;
    // "Товары"
    QAction* addProduct = nullptr;
    QAction* deleteProduct = nullptr;
    QAction* productCard = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* markProduct = nullptr;
    QAction* markSelected = nullptr;
    QAction* markAll = nullptr;
    QAction* unmarkAll = nullptr;
    QAction* onlyMarked = nullptr;
    QAction* selectionMode = nullptr;
    QAction* selectAll = nullptr;
    QAction* search = nullptr;
    QAction* findNext = nullptr;
    QAction* refresh = nullptr;
    QAction* groupHandling = nullptr;
    // "Операции"
    QAction* selectKkt = nullptr;
    QAction* writeBase = nullptr;
    QAction* readBase = nullptr;
    QAction* readSales = nullptr;
    QAction* groupWrite = nullptr;
    // "Справочники"
    QAction* salesJournal = nullptr;
    // "Справка"
    QAction* guide = nullptr;
    QAction* history = nullptr;
    QAction* about = nullptr;
    // Tool buttons with a caption of their own; each triggers its menu item and follows its enabled state.
    QAction* importBaseButton = nullptr;
    QAction* exportBaseButton = nullptr;
    QAction* writeBaseButton = nullptr;
    QAction* readBaseButton = nullptr;
};
