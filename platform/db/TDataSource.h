#pragma once

#include <string>
#include <vector>

#include "platform/db/DbTypes.h"
#include "platform/db/TComponent.h"

namespace db {

class TDataLink;
class TDataSet;

// Binds data links (the data-aware controls) to one data set and passes its announcements
// on to all of them.
class TDataSource : public TComponent {
public:
    explicit TDataSource(std::string name = {});
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void setDataSet(TDataSet* dataSet);
    // A bound control may start editing by itself.
    bool AutoEdit() const { return autoEdit_; }
    void setAutoEdit(bool on) { autoEdit_ = on; }
    // While disabled the links see an inactive data set and receive nothing.
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    // The data set's state; dsInactive without a data set or while disabled.
    TDataSetState State() const;
    // With AutoEdit, puts a browsing data set into editing.
    void Edit();

    const std::vector<TDataLink*>& Links() const { return links_; }

private:
    friend class TDataLink;
    friend class TDataSet;

    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);
    void refreshLinks();
    void dataSetDestroyed();

    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

}  // namespace db
