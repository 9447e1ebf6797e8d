#pragma once

#include "Engine.h"

#include <QStringList>
#include <QVariantList>
#include <functional>

namespace db
{

// The conditions of a result's query, in the words both engines share: the key range first
// (an engine takes the first bounds on the key for its index search), then each filter, every
// value bound in order. Only a pattern filter is worded by the engine: `like` appends its
// condition(s) and values for the quoted field.
using LikeCondition = std::function<void(const QString& field, const Filter& filter,
                                         QStringList& where, QVariantList& binds)>;
QStringList resultConditions(const ResultSpec& spec, const QString& key, QVariantList& binds,
                             const LikeCondition& like);

} // namespace db
