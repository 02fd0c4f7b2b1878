// What a trash::Trasher reports, kept by the place each item was given.
#pragma once

#include <cstddef>
#include <map>

#include "platform/posix/trash/trash.h"

struct TrashOutcomes {
  trash::Trasher::Report report() {
    return [this](std::size_t place, trash::ItemOutcome outcome) { by_place[place] = outcome; };
  }
  std::map<std::size_t, trash::ItemOutcome> by_place;
};
