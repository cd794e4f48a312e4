// The run's area table as the list writers see it.
#ifndef ZANTORIA_DRIVER_TABLE_AREAS_H_
#define ZANTORIA_DRIVER_TABLE_AREAS_H_

#include <string>

#include "driver/area_table.h"
#include "lists/area_info.h"

namespace zantoria {

class TableAreas : public AreaInfo {
 public:
  // `table` must outlive this.
  explicit TableAreas(const AreaTable& table) : table_(table) {}

  bool IsSelected(int area) const override { return table_.IsSelected(area); }
  bool IsReplaced(int area) const override { return table_.IsReplaced(area); }
  std::string AreaName(int area) const override { return table_.AreaName(area); }

 private:
  const AreaTable& table_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_TABLE_AREAS_H_
