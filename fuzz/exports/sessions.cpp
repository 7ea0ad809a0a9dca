#include "sessions.h"

namespace vorlex::fuzz {
namespace {

using nlohmann::json;

Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
const Bytes kNone{};
const Bytes k0 = B({0});

json Deck(const char* mode, json cards) {
  return json{{"reader", {{"mode", mode}}}, {"cards", std::move(cards)}};
}

}  // namespace

PlannedSource::PlannedSource(const Session& session)
    : Source(nullptr, 0), segment_{static_cast<uint8_t>(session.network ? 1 : 0)} {
  for (const Step& st : session.steps) calls_.push_back(EncodeCall(st.name, st.slots));
}

std::vector<Session> Sessions() {
  const Bytes uid15 = B({0xE0, 0x04, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44});
  const Bytes key16(16, 0x00);
  std::vector<Step> reader = {
      {"GetReaderInformation", {k0, kNone, kNone, kNone, kNone, k0}},
      {"OpenRf", {k0, k0}},
      {"SetLED", {k0, B({1}), B({2}), B({3}), k0}},
      {"SetBeep", {k0, B({1}), B({1}), B({1}), k0}},
      {"WriteInventoryScanTime", {k0, B({5}), k0}},
      {"CloseRf", {k0, k0}},
      {"ChangeToStandby", {k0, k0}},
  };
  const std::vector<Step> type_a_one_level = {
      {"ChangeTo14443A", {k0, k0}},
      {"ISO14443ARequest", {k0, B({0x26}), kNone, kNone, k0}},
      {"ISO14443AAnticoll", {k0, B({0x00}), kNone, kNone, k0}},
  };
  std::vector<Session> s;
  s.push_back({"reader_serial", false, nullptr, reader});
  s.push_back({"reader_network", true, nullptr, reader});
  s.push_back({"building_blocks",
               false,
               nullptr,
               {{"GetCRC", {B({1, 2, 3, 4, 5, 6, 7}), B({0, 5})}},
                {"CheckCRC", {B({4, 0, 0, 0x5E, 0x2E, 0, 0}), B({0, 5})}},
                {"Des", {key16, B({16}), Bytes(16, 0x11), B({1}), kNone, B({1}), B({1})}},
                {"CheckWTX28", {Bytes(251, 0xFA), B({3})}},
                {"SendDataToPort", {B({5, 0, 0, 0, 0x1C, 0x28}), B({0, 6}), k0}},
                {"GetDataFromPort", {kNone, kNone, k0}},
                {"BoilerplateAnswer", {}},
                {"ConstructAndAssign", {}}}});
  s.push_back(
      {"iso15693",
       false,
       Deck("iso15693", json::array({{{"kind", "iso15693"}, {"uid", "E0 04 01 00 11 22 33 44"}}})),
       {{"Inventory", {k0, B({0x06}), B({0}), kNone, kNone, k0}},
        {"ReadSingleBlock", {k0, B({0}), uid15, B({1}), kNone, kNone, kNone, k0}},
        {"WriteSingleBlock", {k0, B({0}), uid15, B({1}), B({1, 2, 3, 4}), kNone, k0}},
        {"ReadMultipleBlock", {k0, B({0}), uid15, B({0}), B({4}), kNone, kNone, kNone, k0}},
        {"GetSystemInformation", {k0, B({0}), uid15, kNone, kNone, kNone, kNone, kNone, kNone, kNone, k0}},
        {"WriteAFI", {k0, B({0}), uid15, B({7}), kNone, k0}},
        {"Select", {k0, uid15, kNone, k0}},
        {"ResetToReady", {k0, B({0}), uid15, kNone, k0}},
        {"StayQuiet", {k0, uid15, kNone, k0}},
        {"ISO15693TransparentCmd", {k0, B({0}), B({0}), B({2}), B({4}), B({0x02, 0x20}), kNone, k0}}}});
  s.push_back(
      {"icode_uid",
       false,
       Deck("icode_uid", json::array({{{"kind", "icode_uid"},
                                       {"record", "E0 04 00 00 11 22 33 44 00 00 00 00 00 00 00 00 00 00 00"},
                                       {"destroy_code", "12 34 56"}}})),
       {{"ICODE_UID_Inventory", {k0, kNone, kNone, k0}},
        {"ICODE_UID_Write", {k0, B({0}), B({4}), B({1, 2, 3, 4}), k0}},
        {"ICODE_UID_Inventory", {k0, kNone, kNone, k0}}}});
  s.push_back(
      {"iso18000",
       false,
       Deck("iso18000_3m3",
            json::array({{{"kind", "iso18000_3m3"}, {"epc", "30 08 33 B2 DD D9 01 40 00 00 00 01"}},
                         {{"kind", "iso18000_3m3"}, {"epc", "30 08 33 B2 DD D9 01 40 00 00 00 02"}}})),
       {{"Inventory18000", {k0, B({0x01}), kNone, kNone, kNone, k0}},
        {"GetInventoryDataFromPort1", {kNone, kNone, k0}}}});
  {
    std::vector<Step> m = type_a_one_level;
    const Bytes uid = B({0x11, 0x22, 0x33, 0x44});
    const Bytes key = Bytes(6, 0xFF);
    for (const Step& st :
         std::vector<Step>{{"ISO14443ASelect", {k0, uid, kNone, kNone, k0}},
                           {"ISO14443AAuthKey", {k0, B({0x60}), B({4}), key, kNone, k0}},
                           {"ISO14443ARead", {k0, B({4}), kNone, kNone, k0}},
                           {"ISO14443AWrite", {k0, B({4}), Bytes(16, 0x42), kNone, k0}},
                           {"ISO14443AInitValue", {k0, B({5}), B({0x10, 0x27, 0, 0}), kNone, k0}},
                           {"ISO14443AReadValue", {k0, B({5}), kNone, kNone, k0}},
                           {"ISO14443AIncrement", {k0, B({5}), B({1, 0, 0, 0}), kNone, k0}},
                           {"ISO14443ATransfer", {k0, B({5}), kNone, k0}},
                           {"ISO14443ALoadKey", {k0, B({0x60}), B({1}), key, kNone, k0}},
                           {"ISO14443AAuthentication", {k0, B({0x60}), B({4}), kNone, k0}},
                           {"ISO14443AReadE2", {k0, B({0}), B({16}), kNone, kNone, k0}},
                           {"ISO14443AWriteE2", {k0, B({0}), B({4}), B({9, 8, 7, 6}), kNone, k0}},
                           {"ISO14443AHalt", {k0, kNone, k0}}})
      m.push_back(st);
    s.push_back({"mifare_classic", false,
                 Deck("iso14443a", json::array({{{"kind", "mifare_classic_1k"}, {"uid", "11 22 33 44"}}})),
                 m});
  }
  s.push_back(
      {"ultralight",
       false,
       Deck("iso14443a", json::array({{{"kind", "mifare_ultralight"}, {"uid", "04 11 22 33 44 55 66"}}})),
       {{"ChangeTo14443A", {k0, k0}},
        {"ISO14443ARequest", {k0, B({0x26}), kNone, kNone, k0}},
        {"ISO14443AULAnticoll", {k0, B({0}), kNone, kNone, k0}},
        {"ISO14443AULWrite", {k0, B({5}), B({1, 2, 3, 4}), kNone, k0}},
        {"ISO14443ARead", {k0, B({4}), kNone, kNone, k0}}}});
  {
    std::vector<Step> p = type_a_one_level;
    for (const Step& st : std::vector<Step>{
             {"ISO14443ASelect", {k0, B({0x3B, 0x6E, 0x12, 0xA7}), kNone, kNone, k0}},
             {"SetRATS28", {k0, B({0xE0, 0x51}), B({2}), kNone, B({16}), kNone, k0}},
             {"Select28",
              {k0, B({0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}), B({7}), kNone, B({4}), kNone, k0}},
             {"GetChallenge28", {k0, B({0x00, 0x84, 0x00, 0x00, 0x08}), B({5}), kNone, B({8}), kNone, k0}},
             {"ReadBinaryFile28", {k0, B({0x00, 0xB0, 0x00, 0x00, 0x04}), B({5}), kNone, B({3}), kNone, k0}},
             {"ISO14443ATransparentCmd",
              {k0, B({0xCF}), B({0x0F}), B({2}), B({4}), B({0xB2, 0x01}), kNone, kNone, k0}}})
      p.push_back(st);
    s.push_back({"processor_card", false, Deck("iso14443a", json::array({{{"kind", "iso14443_4"}}})), p});
  }
  {
    const Bytes uid1 = B({0x88, 0x04, 0x11, 0x22});
    const Bytes uid2 = B({0x33, 0x44, 0x55, 0x66});
    const Bytes aid = B({0x01, 0x02, 0x03});
    std::vector<Step> d = type_a_one_level;
    for (const Step& st : std::vector<Step>{
             {"ISO14443ASelect", {k0, uid1, kNone, kNone, k0}},
             {"ISO14443AAnticollLevel2", {k0, B({0}), kNone, kNone, k0}},
             {"ISO14443ASelectLevel2", {k0, uid2, kNone, kNone, k0}},
             {"Desfire_Rats", {k0, B({0}), kNone, kNone, k0}},
             {"Desfire_Pps", {k0, B({0}), B({0}), kNone, kNone, k0}},
             {"Desfire_GetVersion", {k0, B({0}), kNone, kNone, k0}},
             {"Desfire_Authenticate", {k0, B({0}), B({0}), key16, kNone, k0}},
             {"Desfire_ChangeKeySettings", {k0, B({0}), B({0x0F}), kNone, k0}},
             {"Desfire_CreateApplication", {k0, B({0}), aid, B({0x0F}), B({1}), kNone, k0}},
             {"Desfire_GetApplicationIDs", {k0, B({0}), kNone, kNone, kNone, k0}},
             {"Desfire_SelectApplication", {k0, B({0}), aid, kNone, k0}},
             {"Desfire_Authenticate", {k0, B({0}), B({0}), key16, kNone, k0}},
             {"Desfire_GetKeyVersion", {k0, B({0}), B({0}), kNone, kNone, k0}},
             {"Desfire_CreateStdDataFile",
              {k0, B({0}), B({1}), B({0}), B({0xEE, 0xEE}), B({0, 0, 32}), kNone, k0}},
             {"Desfire_WriteData",
              {k0, B({0}), B({1}), B({0, 0, 0}), B({0, 0, 4}), B({1, 2, 3, 4}), kNone, k0}},
             {"Desfire_ReadData", {k0, B({0}), B({1}), B({0, 0, 0}), B({0, 0, 4}), kNone, kNone, k0}},
             {"Desfire_CreateValueFile",
              {k0, B({0}), B({2}), B({0}), B({0xEE, 0xEE}), B({0, 0, 0, 0}), B({0, 0, 0x10, 0}),
               B({0, 0, 0, 5}), B({0}), kNone, k0}},
             {"Desfire_Credit", {k0, B({0}), B({2}), B({3, 0, 0, 0}), kNone, k0}},
             {"Desfire_CommitTransaction", {k0, B({0}), kNone, k0}},
             {"Desfire_GetValue", {k0, B({0}), B({2}), kNone, kNone, kNone, k0}},
             {"Desfire_GetFileIDs", {k0, B({0}), kNone, kNone, kNone, k0}},
             {"Desfire_GetFileSettings", {k0, B({0}), B({1}), kNone, kNone, kNone, k0}},
             {"Desfire_GetKeySettings", {k0, B({0}), kNone, kNone, kNone, k0}},
             {"Desfire_ChangeFileSettings", {k0, B({0}), B({1}), B({0}), B({0xEE, 0xEE}), kNone, k0}},
             {"Desfire_CreateBackupDataFile",
              {k0, B({0}), B({3}), B({0}), B({0xEE, 0xEE}), B({0, 0, 16}), kNone, k0}},
             {"Desfire_CreateLinearRecordDataFile",
              {k0, B({0}), B({4}), B({0}), B({0xEE, 0xEE}), B({0, 0, 8}), B({0, 0, 4}), kNone, k0}},
             {"Desfire_WriteRecord",
              {k0, B({0}), B({4}), B({0, 0, 0}), B({0, 0, 4}), B({9, 9, 9, 9}), kNone, k0}},
             {"Desfire_CommitTransaction", {k0, B({0}), kNone, k0}},
             {"Desfire_ReadRecord", {k0, B({0}), B({4}), B({0, 0, 0}), B({0, 0, 1}), kNone, kNone, k0}},
             {"Desfire_ClearRecordFile", {k0, B({0}), B({4}), kNone, k0}},
             {"Desfire_Debit", {k0, B({0}), B({2}), B({1, 0, 0, 0}), kNone, k0}},
             {"Desfire_LitmitedCredit", {k0, B({0}), B({2}), B({1, 0, 0, 0}), kNone, k0}},
             {"Desfire_AbortTransaction", {k0, B({0}), kNone, k0}},
             {"Desfire_DeleteFile", {k0, B({0}), B({3}), kNone, k0}},
             {"Desfire_ChangeKey", {k0, B({0}), B({0}), key16, key16, kNone, k0}},
             {"Desfire_SelectApplication", {k0, B({0}), B({0, 0, 0}), kNone, k0}},
             {"Desfire_Authenticate", {k0, B({0}), B({0}), key16, kNone, k0}},
             {"Desfire_DeleteApplication", {k0, B({0}), aid, kNone, k0}},
             {"Desfire_FormatPICC", {k0, B({0}), kNone, k0}}})
      d.push_back(st);
    s.push_back({"desfire", false,
                 Deck("iso14443a", json::array({{{"kind", "desfire"}, {"uid", "04 11 22 33 44 55 66"}}})),
                 d});
  }
  s.push_back(
      {"iso14443b",
       false,
       Deck("iso14443b", json::array({{{"kind", "iso14443b"}, {"pupi", "01 02 03 04"}}})),
       {{"ISO14443BRequest", {k0, B({0}), B({0}), kNone, kNone, kNone, kNone, k0}},
        {"ISO14443BAnticoll", {k0, B({0}), B({0}), kNone, kNone, kNone, kNone, k0}},
        {"ISO14443BSelect",
         {k0, B({1, 2, 3, 4}), B({0}), B({8}), B({1}), B({0}), B({0}), kNone, kNone, kNone, k0}},
        {"ISO14443BTransparentCmd", {k0, B({0}), B({0}), B({1}), B({8}), B({0x0A}), kNone, kNone, k0}},
        {"ISO14443BHalt", {k0, B({1, 2, 3, 4}), kNone, k0}}}});
  s.push_back({"sri",
               false,
               Deck("iso14443b", json::array({{{"kind", "sri512"}, {"uid", "5C 3A 91 0E 47 1B 02 D0"}}})),
               {{"SRI512_4K_Initiate", {k0, kNone, kNone, k0}},
                {"SRI512_4K_Select", {k0, B({0x6D}), kNone, k0}},
                {"SRI512_4K_ReadBlock", {k0, B({7}), kNone, kNone, k0}},
                {"SRI512_4K_WriteBlock", {k0, B({7}), B({1, 2, 3, 4}), k0}},
                {"SRI512_4K_GetUID", {k0, kNone, kNone, k0}},
                {"SRI512_4K_Completion", {k0, k0}},
                {"SRI512_4K_ResetToInventory", {k0, k0}},
                {"SRI512_4K_PCall16", {k0, kNone, kNone, k0}},
                {"SRI512_4K_SlotMarker", {k0, B({1}), kNone, kNone, k0}}}});
  return s;
}

}  // namespace vorlex::fuzz
