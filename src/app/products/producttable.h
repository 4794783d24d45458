#pragma once

#include "services/products/productgrid.h"
#include "services/settings/localsettings.h"
#include "util/result.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class FrozenTableView;
class ProductTableDelegate;
class ProductTableModel;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TDBHelper;
struct MainActions;

namespace services {
class LocalSettings;
struct DbSettings;
}  // namespace services

// What the product table needs from the window that holds it.
struct ProductTableHost {
    std::function<TDBHelper*()> database;                   // the open database, or nullptr
    std::function<bool()> operationRunning;                 // a register operation uses the database now
    std::function<bool()> hasRegister;                      // the register box holds a register
    std::function<services::LocalSettings*()> local;        // Vestrola.ini
    std::function<const services::DbSettings*()> settings;  // the database's settings
    // Stores "Common"/"SelectedMode" and "Common"/"ViewOnlyMarked".
    std::function<Result<>(bool selectedMode, bool viewOnlyMarked)> storeViewState;
};

// The product table of the main window: the base button above it, the rows of the shown base with the first
// column frozen and the row count below it, the filter field. Every change is written to the database at once.
class ScannerDispatcher;

class ProductTable : public QWidget {
    Q_OBJECT
public:
    explicit ProductTable(ProductTableHost host, QWidget* parent = nullptr);
    ~ProductTable() override;

    FrozenTableView* view() const { return m_view; }
    QLineEdit* filterField() const { return m_filter; }
    QToolButton* baseButton() const { return m_baseButton; }
    ProductTableModel* model() const { return m_model; }

    // ---- Loading

    // Loads and shows a base (-1: none). The rows are replaced only when the whole list was read; a failed read
    // keeps the rows shown and says so. false when the list could not be read.
    bool RefreshProdList(int prodBaseID);
    bool reloadKeepingPosition();
    // Shows the read rows again for the filter, the marked-only view and the order as they are now, without
    // reading the base (read first when it was not). The current product and the selection stay.
    bool showView();
    bool showViewKeepingPosition();
    int baseId() const { return m_baseId; }
    const QString& baseName() const { return m_baseName; }
    const QString& baseVer() const { return m_baseVer; }
    void ApplyColumnVisibility();
    // Font and row height from the database's settings ("ProdBase" font; row height = height of "1" + 5), the
    // selection mode and the marked-only view.
    void applySettings();
    // Column order and widths from / to "DBGridCols".
    void restoreLayout();
    void saveLayout();

    // ---- What other parts of the window ask

    int currentProductId() const;
    QList<int> allIds() const;
    QList<int> markedIds() const;
    QList<int> selectedIds() const;
    bool goToProduct(int productId);
    // The card of a product (the record is edited in place); true on OK. Wired by the window.
    std::function<bool(TProduct& product)> openProductCard;
    // Scanned codes go to the search window while it is open (set by the window).
    ScannerDispatcher* scanDispatch = nullptr;

    // ---- Modes

    void ApplySelectedMode(bool on);
    void ShowOnlyMarkedState(bool on);
    bool selectionMode() const { return m_selectionMode; }
    bool onlyMarked() const { return m_onlyMarked; }
    // Status panels: 1 the mode, 2 the marked-only view; a click on either toggles it.
    void attachStatusPanels(QLabel* modePanel, QLabel* onlyMarkedPanel);
    // Connects and enables the window's product items.
    void connectActions(const MainActions& actions);

    // ---- Operations (each says what stops it)

    void postPendingEdit();
    bool addProduct();
    bool deleteProduct();
    bool clearTable();
    bool ToggleProductMark();
    bool markSelected();
    bool markAll(bool mark);
    bool toggleOnlyMarked();
    bool toggleSelectionMode();
    bool selectAllRows();
    bool copyProducts();
    bool pasteProducts();
    bool openCardOfCurrent();
    void search();
    void findNext();
    bool refresh();
    // Runs a search from the current cell (or the first one); true on a hit.
    bool findText(const services::GridSearch& search, bool fromBeginning);
    // Applies the filter now (what the timer does).
    void applyFilterNow();

    // ---- Whole-table work (producttable_group.cpp)

    // Shows the whole base: posts a pending edit, empties the filter and switches the marked-only view off
    // (stored), reloading when either was on. false when the reload failed.
    bool showWholeBase();
    // "Установка параметров товаров" and "Удаление товаров" over all, marked or selected products; the table is
    // reloaded after a change, keeping its position.
    void groupSetParameter();
    void groupDelete();
    // A scanned barcode for the main window: its product becomes the current row (the whole base shown), else
    // the barcode is reported not found.
    void takeScannedBarcode(const QString& barcode);
    // "Настройка таблицы": the shown columns of the base's version, then ApplyColumnVisibility().
    void openGridSetup();

    // The program-wide clipboard of copied products.
    static const std::vector<TProduct>& productClipboard();

    // Messages (boxes by default; tests catch them).
    std::function<void(const QString& text)> showError;
    std::function<void(const QString& text)> showInfo;
    std::function<void(const QString& text)> showAppError;  // the application's box, error icon, OK
    std::function<bool(const QString& question)> ask;       // OK/Cancel
    std::function<bool(const QString& question)> askYesNo;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The current product and its distance from the bottom of the view, kept across a new view.
    struct TablePlace {
        int currentId = 0;
        int column = -1;
        int fromBottom = 0;
        int shownRows = 1;
        int rowHeight = 1;
    };
    TablePlace rememberPlace() const;
    void showWorkingRows(const TablePlace& place);
    bool keepingSelection(const std::function<bool()>& show);
    services::GridSort currentSort() const;
    void buildUi();
    bool editCell(int row, ProductColumn field, const QVariant& value);
    QString generateValue(int row, ProductColumn field, const QString& current);
    void fillBaseMenu();
    void updateBaseButton();
    void updateFilterColour();
    void updateFooter();
    void onHeaderClicked(int section);
    void onFilterEdited();
    bool needBase();
    // Register and base shown, pending edit posted, the whole base shown and not empty (else its message).
    bool readyForGroup();
    bool needRegisterAndBase();
    bool databaseReady(TDBHelper*& db);
    void storeViewState();
    void goToCell(int row, int column, bool centre);
    QList<int> searchColumns() const;
    bool handleTableKey(QKeyEvent* key);
    bool handleFilterKey(QKeyEvent* key);

    ProductTableHost m_host;
    FrozenTableView* m_view = nullptr;
    ProductTableModel* m_model = nullptr;
    ProductTableDelegate* m_delegate = nullptr;
    QToolButton* m_baseButton = nullptr;
    QMenu* m_baseMenu = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_footer = nullptr;
    QTimer* m_filterTimer = nullptr;
    QTimer* m_prepareTimer = nullptr;
    QLabel* m_modePanel = nullptr;
    QLabel* m_onlyMarkedPanel = nullptr;
    const MainActions* m_actions = nullptr;

    int m_baseId = -1;
    int m_loadedBase = -1;  // the base whose rows the model holds
    QString m_baseName;
    QString m_baseVer;
    bool m_selectionMode = false;
    bool m_onlyMarked = false;
    services::GridSearch m_search;
    int m_findRow = 0;       // LastFindRecNo
    int m_findPosition = 0;  // LastFindColumn, as an index into searchColumns()
};
