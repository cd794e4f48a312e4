// What the list writers need to know about the BBS's file areas.
//
// The driver's area table answers these questions; it is handed to the
// list writers through this interface so that the lists do not depend on
// the driver.
#ifndef ZANTORIA_LISTS_AREA_INFO_H_
#define ZANTORIA_LISTS_AREA_INFO_H_

#include <string>

namespace zantoria {

class AreaInfo {
 public:
  virtual ~AreaInfo() = default;
  // True when the run lists area `area`. Areas outside 1 to 999: false.
  virtual bool IsSelected(int area) const = 0;
  // True when the descriptions of area `area` are replaced.
  virtual bool IsReplaced(int area) const = 0;
  // The area's name (at most 30 bytes); empty when it has none.
  virtual std::string AreaName(int area) const = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_AREA_INFO_H_
