#include "platform/db/TDataSource.h"

#include <algorithm>

#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"

namespace db {

TDataSource::TDataSource(std::string name) : TComponent(std::move(name)) {}

TDataSource::~TDataSource() {
    setDataSet(nullptr);
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->sourceGone();
}

void TDataSource::setDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->addDataSource(this);
    refreshLinks();
}

void TDataSource::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    refreshLinks();
}

TDataSetState TDataSource::State() const {
    return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
    if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::addLink(TDataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::removeLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TDataSource::refreshLinks() {
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->refreshState();
}

void TDataSource::dataSetDestroyed() {
    dataSet_ = nullptr;
    refreshLinks();
}

}  // namespace db
