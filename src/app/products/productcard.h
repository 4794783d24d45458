#pragma once

#include "services/products/productcard.h"

#include <QDialog>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ScannerDispatcher;
class TDBHelper;
namespace services {
class LocalSettings;
struct DbSettings;
}  // namespace services

// What the card opens on: a product of a base, or a new product of it.
struct ProductCardTarget {
    int baseId = 0;
    QString baseVer;               // version of the shown base: rows, labels, the tax-rate rule
    std::optional<int> productId;  // none: a new product
};

// "Карточка товара": one product as a column of labelled rows. Every typed value goes through the card rules of
// the services (services::ProductCardEdit) when its row is left; OK stores the product (an insert for a new one)
// and closes only when that succeeded; closing with changes asks "Сохранить изменения?".
class ProductCardWindow : public QDialog {
    Q_OBJECT
public:
    ProductCardWindow(TDBHelper& db, const services::DbSettings& settings, services::LocalSettings& local,
                      QWidget* parent = nullptr);
    ~ProductCardWindow() override;

    // Reads the product (or makes the new one); a failure with the message when it cannot. The rows are filled when
    // the window is shown, once per opening.
    Result<> load(const ProductCardTarget& target);
    // The stored product after OK.
    const TProduct& product() const { return m_stored; }
    // Date of the tax-rate rule (today unless set).
    void setToday(const QDate& today) { m_today = today; }

    // A scanned barcode while the card is in front: into the barcode row, checked as if typed.
    void takeScannedCode(const QString& code);
    // Registers the card as the receiver of scanned codes while it is shown.
    void receiveScansFrom(ScannerDispatcher* dispatcher);

    // The editor of a row (a line edit or a combo box); nullptr when the column has no row.
    QWidget* editor(ProductColumn column) const;
    QLabel* label(ProductColumn column) const;
    QCheckBox* MarkedCheck = nullptr;
    QPushButton* OperationsButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void accept() override;  // OK
    void reject() override;  // "Отмена", Esc

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowWidgets;
    void buildRows();
    void fill();
    void refresh();
    bool commitPending();
    bool report(const services::CardOutcome& outcome, ProductColumn column);
    void textLeft(ProductColumn column);
    void entryChosen(ProductColumn column, int index);
    void generateCode();
    void generateBarcode();
    bool finishOk();
    bool tryClose();
    void storeBounds();
    int currentRow() const;

    TDBHelper& m_db;
    const services::DbSettings& m_settings;
    services::LocalSettings& m_local;
    ProductCardTarget m_target;
    std::optional<TProduct> m_loaded;
    std::unique_ptr<services::ProductCardEdit> m_edit;
    TProduct m_stored;
    QDate m_today;
    QList<services::CardRow> m_rows;
    QList<RowWidgets*> m_widgets;
    bool m_filled = false;
    bool m_busy = false;
    int m_lastRow = -1;
};
