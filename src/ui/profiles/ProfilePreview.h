#pragma once
// The list of settings in which a module and a profile differ: the setting, the module's value and
// the profile's. Before an apply it asks for confirmation; a comparison only shows it.
#include "SettingsFields.h"

#include <QDialog>

#include <vector>

class QTableWidget;

class ProfilePreview : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Apply, Compare };

    ProfilePreview(Purpose purpose, const QString& profileName,
                   std::vector<FieldDifference> differences, QWidget* parent);

    const std::vector<FieldDifference>& differences() const { return m_differences; }
    QTableWidget* table() const { return m_table; }

private:
    std::vector<FieldDifference> m_differences;
    QTableWidget* m_table = nullptr;
};
