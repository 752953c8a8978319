#pragma once

#include <QString>

namespace db {
class TDataSource;
}

namespace controls {

// A control bound to a data source. The window description names the source; the form
// resolves the name once every component exists (TForm::loadComponents).
class DataAware {
public:
    virtual ~DataAware() = default;
    virtual QString dataSourceName() const = 0;
    virtual void bindDataSource(db::TDataSource* source) = 0;
};

}  // namespace controls
