#include "service/cards/tachograph_files.h"

namespace {

// C100 Card_Certificate, C108 CA_Certificate, 0520 Identification, 0521
// Driving_Licence_Info, 0502 Events_Data, 0503 Faults_Data, 0504
// Driver_Activity_Data, 0505 Vehicles_Used, 0506 Places, 0507 Current_Usage,
// 0508 Control_Activity_Data, 0522 Specific_Conditions, 0509 Card_Download
// (workshop card), 050A Calibration, 050B Sensor_Installation_Data, 050C
// Controller_Activity_Data, 050D Company_Activity_Data.
constexpr uint16_t kDriverCardEfs[] = {0xC100, 0xC108, 0x0520, 0x0521, 0x0502, 0x0503,
                                       0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x0522};
constexpr uint16_t kWorkshopCardEfs[] = {0xC100, 0xC108, 0x0520, 0x0509, 0x050A, 0x050B, 0x0502,
                                         0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508, 0x0522};
constexpr uint16_t kControlCardEfs[] = {0xC100, 0xC108, 0x050C};
constexpr uint16_t kCompanyCardEfs[] = {0xC100, 0xC108, 0x050D};

}  // namespace

std::span<const uint16_t> EfsOfCardType(int card_type) {
  switch (card_type) {
    case kDriverCard:
      return kDriverCardEfs;
    case kWorkshopCard:
      return kWorkshopCardEfs;
    case kControlCard:
      return kControlCardEfs;
    case kCompanyCard:
      return kCompanyCardEfs;
    default:
      return {};
  }
}
