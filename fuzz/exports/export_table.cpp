// Every export of vorlex.h, one row each: how its arguments are drawn, the exact sizes of its
// buffers, what it may write on a failure and what RESULT_OK proves (the row language is in
// call.h). A new export is one new row.
#include "export_table.h"

#include "vorlex.h"

namespace vorlex::fuzz {
namespace {

// The C++ boilerplate, as calls.
int BoilerplateAnswer() { return fnVorlex() == 42 ? 0 : 1; }
int UntouchedInt() { return nVorlex == 0 ? 0 : 1; }
int ConstructAndAssign() {
  CVorlex a;
  CVorlex b;
  a = b;
  return 0;
}

using F = Family;

}  // namespace

const std::vector<Export>& Exports() {
  static const std::vector<Export> table = {
      // Boilerplate and building blocks.
      VORLEX_EXPORT(BoilerplateAnswer, F::kNone, ">-"),
      VORLEX_EXPORT(UntouchedInt, F::kNone, ">-"),
      VORLEX_EXPORT(ConstructAndAssign, F::kNone, ">-"),
      VORLEX_EXPORT(GetCRC, F::kNone, "*io@1+2 c300 >-"),
      VORLEX_EXPORT(CheckCRC, F::kNone, "*io@1+2! c300 >-"),
      VORLEX_EXPORT(OpenCom, F::kNone, "p >-"),
      VORLEX_EXPORT(SendDataToPort, F::kNone, "in@1 u1100 p >-"),
      VORLEX_EXPORT(GetDataFromPort, F::kNone, "o8002! o4! p >-"),
      VORLEX_EXPORT(GetInventoryDataFromPort1, F::kNone, "o8000! o4! p >-"),
      VORLEX_EXPORT(OpenNet, F::kNone, "p s >-"),
      // Reader information and connections.
      VORLEX_EXPORT(GetReaderInformation, F::kReader, "io1 o2=0 o1=4 o2=5 o1=7 p >8"),
      VORLEX_EXPORT(OpenComPort, F::kReader, "p o1 o4! >8"),
      VORLEX_EXPORT(AutoOpenComPort, F::kReader, "o4! o1 o4! >8"),
      VORLEX_EXPORT(CloseSpecComPort, F::kNone, "p >-"),
      VORLEX_EXPORT(CloseComPort, F::kNone, ">-"),
      VORLEX_EXPORT(OpenNetPort, F::kReader, "p s o1 o4! >8"),
      VORLEX_EXPORT(CloseNetPort, F::kNone, "p >-"),
      // Reader settings and RF.
      VORLEX_EXPORT(OpenRf, F::kReader, "a p >0"),
      VORLEX_EXPORT(CloseRf, F::kReader, "a p >0"),
      VORLEX_EXPORT(WriteComAdr, F::kReader, "a in1 p >0"),
      VORLEX_EXPORT(WriteInventoryScanTime, F::kReader, "a in1 p >0"),
      VORLEX_EXPORT(SetLED, F::kReader, "a i i i p >0"),
      VORLEX_EXPORT(SetBeep, F::kReader, "a i i i p >0"),
      VORLEX_EXPORT(ChangeTo14443A, F::kReader, "a p >0"),
      VORLEX_EXPORT(ChangeTo15693, F::kReader, "a p >0"),
      VORLEX_EXPORT(ChangeTo14443B, F::kReader, "a p >0"),
      VORLEX_EXPORT(ChangeToICODEUID, F::kReader, "a p >0"),
      VORLEX_EXPORT(ChangeToStandby, F::kReader, "a p >0"),
      VORLEX_EXPORT(ChangeTo180003M3, F::kReader, "a p >0"),
      // ISO15693.
      VORLEX_EXPORT(Inventory, F::kVicinity, "a in1 in1 o243~ o1~ p >0"),
      VORLEX_EXPORT(StayQuiet, F::kVicinity, "a in8 e p >0"),
      VORLEX_EXPORT(Select, F::kVicinity, "a in8 e p >0"),
      VORLEX_EXPORT(ResetToReady, F::kVicinity, "a in1 in8 e p >0"),
      VORLEX_EXPORT(ReadSingleBlock, F::kVicinity, "a in1 in8 i o1=0 o$1=1 e p >$1+1"),
      VORLEX_EXPORT(WriteSingleBlock, F::kVicinity, "a in1 in8 i in&1 e p >0"),
      VORLEX_EXPORT(ReadMultipleBlock, F::kVicinity, "a in1 in8 i i o%4 o%4*$1 e p >%4*$1+%4"),
      VORLEX_EXPORT(LockBlock, F::kVicinity, "a in1 in8 i e p >0"),
      VORLEX_EXPORT(WriteAFI, F::kVicinity, "a in1 in8 i e p >0"),
      VORLEX_EXPORT(LockAFI, F::kVicinity, "a in1 in8 e p >0"),
      VORLEX_EXPORT(WriteDSFID, F::kVicinity, "a in1 in8 i e p >0"),
      VORLEX_EXPORT(LockDSFID, F::kVicinity, "a in1 in8 e p >0"),
      VORLEX_EXPORT(GetSystemInformation, F::kVicinity, "a in1 in8 o1=0 o8=1 o1 o1 o2 o1 e p >9"),
      VORLEX_EXPORT(ISO15693TransparentCmd, F::kVicinity, "a i i i i in%3 o%4=0 p >%4"),
      // ICODE UID and ISO18000-3 mode 3.
      VORLEX_EXPORT(ICODE_UID_Inventory, F::kIcode, "a o251 o1 p >0"),
      VORLEX_EXPORT(ICODE_UID_Write, F::kIcode, "a i i in%2 p >0"),
      VORLEX_EXPORT(ICODE_UID_Destroy, F::kIcode, "a in19 in3 p >0"),
      VORLEX_EXPORT(Inventory18000, F::kIcode, "a i o5000! o4! o4! p >-"),
      // ISO14443A and Mifare.
      VORLEX_EXPORT(ISO14443ARequest, F::kTypeA, "a i o2=0 e p >2"),
      VORLEX_EXPORT(ISO14443AAnticoll, F::kTypeA, "a i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443AAnticollLevel1, F::kTypeA, "a i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443AAnticollLevel2, F::kTypeA, "a i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443AAnticollLevel3, F::kTypeA, "a i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443ASelect, F::kTypeA, "a in4 o1=0 e p >1"),
      VORLEX_EXPORT(ISO14443ASelectLevel1, F::kTypeA, "a in4 o1=0 e p >1"),
      VORLEX_EXPORT(ISO14443ASelectLevel2, F::kTypeA, "a in4 o1=0 e p >1"),
      VORLEX_EXPORT(ISO14443ASelectLevel3, F::kTypeA, "a in4 o1=0 e p >1"),
      VORLEX_EXPORT(ISO14443AAnticoll2, F::kTypeA, "a i i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443AULAnticoll, F::kTypeA, "a i o7=0 e p >7"),
      VORLEX_EXPORT(ISO14443AHalt, F::kTypeA, "a e p >0"),
      VORLEX_EXPORT(ISO14443ATransparentCmd, F::kTypeA, "a i i i io1 in%3 o251 e p >0"),
      VORLEX_EXPORT(ISO14443AAuthentication, F::kTypeA, "a i i e p >0"),
      VORLEX_EXPORT(ISO14443AAuthentication2, F::kTypeA, "a i i i e p >0"),
      VORLEX_EXPORT(ISO14443AAuthKey, F::kTypeA, "a i i in6 e p >0"),
      VORLEX_EXPORT(ISO14443ARead, F::kTypeA, "a i o16=0 e p >16"),
      VORLEX_EXPORT(ISO14443AWrite, F::kTypeA, "a i in16 e p >0"),
      VORLEX_EXPORT(ISO14443AULWrite, F::kTypeA, "a i in4 e p >0"),
      VORLEX_EXPORT(ISO14443ACheckWrite, F::kTypeA, "a in4 i i in16 e p >0"),
      VORLEX_EXPORT(ISO14443AInitValue, F::kTypeA, "a i in4 e p >0"),
      VORLEX_EXPORT(ISO14443AIncrement, F::kTypeA, "a i in4 e p >0"),
      VORLEX_EXPORT(ISO14443ADecrement, F::kTypeA, "a i in4 e p >0"),
      VORLEX_EXPORT(ISO14443AReadValue, F::kTypeA, "a i o4=0 e p >4"),
      VORLEX_EXPORT(ISO14443ARestore, F::kTypeA, "a i e p >0"),
      VORLEX_EXPORT(ISO14443ATransfer, F::kTypeA, "a i e p >0"),
      VORLEX_EXPORT(ISO14443AValue, F::kTypeA, "a i i in4 i e p >0"),
      VORLEX_EXPORT(ISO14443ALoadKey, F::kTypeA, "a i i in6 e p >0"),
      VORLEX_EXPORT(ISO14443AReadE2, F::kTypeA, "a i i o%2=0 e p >%2"),
      VORLEX_EXPORT(ISO14443AWriteE2, F::kTypeA, "a i i in%2 e p >0"),
      // ISO14443B.
      VORLEX_EXPORT(ISO14443BRequest, F::kTypeB, "a i i o4=0 o4=4 o3=8 e p >11"),
      VORLEX_EXPORT(ISO14443BAnticoll, F::kTypeB, "a i i o4=0 o4=4 o3=8 e p >11"),
      VORLEX_EXPORT(ISO14443BSelect, F::kTypeB, "a in4 i i i i i o1 o1 e p >1"),
      VORLEX_EXPORT(ISO14443BHalt, F::kTypeB, "a in4 e p >0"),
      VORLEX_EXPORT(ISO14443BTransparentCmd, F::kTypeB, "a i i i i in%3 o%4 e p >0"),
      // SRI512 / SRI4K.
      VORLEX_EXPORT(SRI512_4K_Initiate, F::kSri, "a o1=0 e p >1"),
      VORLEX_EXPORT(SRI512_4K_Select, F::kSri, "a io1=0 e p >1"),
      VORLEX_EXPORT(SRI512_4K_Completion, F::kSri, "a p >0"),
      VORLEX_EXPORT(SRI512_4K_ReadBlock, F::kSri, "a i o4=0 e p >4"),
      VORLEX_EXPORT(SRI512_4K_WriteBlock, F::kSri, "a i in4 p >0"),
      VORLEX_EXPORT(SRI512_4K_GetUID, F::kSri, "a o8=0 e p >8"),
      VORLEX_EXPORT(SRI512_4K_ResetToInventory, F::kSri, "a p >0"),
      VORLEX_EXPORT(SRI512_4K_PCall16, F::kSri, "a o1=0 e p >1"),
      VORLEX_EXPORT(SRI512_4K_SlotMarker, F::kSri, "a i o1=0 e p >1"),
      // DES.
      VORLEX_EXPORT(Des, F::kNone, "in16 i in%3 i o%3 i i >-"),
      // ISO14443-4 senders: RespLen is preset to the expected length before the exchange.
      VORLEX_EXPORT(SetRATS28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(SetPPS28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(GetChallenge28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(Select28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(ExternalAuthenticate28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(InternalAuthenticate28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(ReadRecord28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(Writekey28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(Erase28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(CreateFile28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(ReadBinaryFile28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(UpdateBinary28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(UpdateRecord28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(AppendRecord28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(Verifypin28, F::kBlocks, "a in%2 i o251 io1! e p >0"),
      VORLEX_EXPORT(SendWTX28, F::kBlocks, "a in%2 i o251 io1 e p >0"),
      VORLEX_EXPORT(CheckWTX28, F::kNone, "in251 i >-"),
      // DESFire.
      VORLEX_EXPORT(Desfire_Rats, F::kBlocks, "a i o251 e p >0"),
      VORLEX_EXPORT(Desfire_Pps, F::kBlocks, "a i i o251 e p >0"),
      VORLEX_EXPORT(Desfire_Authenticate, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Desfire_ChangeKeySettings, F::kDesfire, "a i i e! p >3"),
      VORLEX_EXPORT(Desfire_GetKeySettings, F::kDesfire, "a i o1 o1 e! p >5"),
      VORLEX_EXPORT(Desfire_ChangeKey, F::kDesfire, "a i i in16 in16 e! p >3"),
      VORLEX_EXPORT(Desfire_GetKeyVersion, F::kDesfire, "a i i o1 e! p >4"),
      VORLEX_EXPORT(Desfire_CreateApplication, F::kDesfire, "a i in3 i i e! p >3"),
      VORLEX_EXPORT(Desfire_DeleteApplication, F::kDesfire, "a i in3 e! p >3"),
      VORLEX_EXPORT(Desfire_SelectApplication, F::kDesfire, "a i in3 e! p >3"),
      VORLEX_EXPORT(Desfire_GetApplicationIDs, F::kDesfire, "a i o100! o1! e! p >3"),
      VORLEX_EXPORT(Desfire_FormatPICC, F::kDesfire, "a i e! p >3"),
      VORLEX_EXPORT(Desfire_GetVersion, F::kDesfire, "a i o291! e! p >3"),
      VORLEX_EXPORT(Desfire_GetFileIDs, F::kDesfire, "a i o97 o1 e! p >3"),
      VORLEX_EXPORT(Desfire_GetFileSettings, F::kDesfire, "a i i o97 o1 e! p >3"),
      VORLEX_EXPORT(Desfire_ChangeFileSettings, F::kDesfire, "a i i i in2 e! p >3"),
      VORLEX_EXPORT(Desfire_CreateStdDataFile, F::kDesfire, "a i i i in2 in3 e! p >3"),
      VORLEX_EXPORT(Desfire_CreateBackupDataFile, F::kDesfire, "a i i i in2 in3 e! p >3"),
      VORLEX_EXPORT(Desfire_CreateValueFile, F::kDesfire, "a i i i in2 in4 in4 in4 i e! p >3"),
      VORLEX_EXPORT(Desfire_CreateLinearRecordDataFile, F::kDesfire, "a i i i in2 in3 in3 e! p >3"),
      VORLEX_EXPORT(Desfire_CreateCyclicRecordDataFile, F::kDesfire, "a i i i in2 in3 in3 e! p >3"),
      VORLEX_EXPORT(Desfire_DeleteFile, F::kDesfire, "a i i e! p >3"),
      VORLEX_EXPORT(Desfire_ReadData, F::kDesfire, "a i i in3 io3 o194! e! p >3"),
      VORLEX_EXPORT(Desfire_ReadRecord, F::kDesfire, "a i i in3 io3 o194! e! p >3"),
      VORLEX_EXPORT(Desfire_WriteData, F::kDesfire, "a i i in3 in3 in#4 e! p >3"),
      VORLEX_EXPORT(Desfire_WriteRecord, F::kDesfire, "a i i in3 in3 in#4 e! p >3"),
      VORLEX_EXPORT(Desfire_GetValue, F::kDesfire, "a i i o97 o1 e! p >3"),
      VORLEX_EXPORT(Desfire_Credit, F::kDesfire, "a i i in4 e! p >3"),
      VORLEX_EXPORT(Desfire_Debit, F::kDesfire, "a i i in4 e! p >3"),
      VORLEX_EXPORT(Desfire_LitmitedCredit, F::kDesfire, "a i i in4 e! p >3"),
      VORLEX_EXPORT(Desfire_ClearRecordFile, F::kDesfire, "a i i e! p >3"),
      VORLEX_EXPORT(Desfire_CommitTransaction, F::kDesfire, "a i e! p >3"),
      VORLEX_EXPORT(Desfire_AbortTransaction, F::kDesfire, "a i e! p >3"),
      // DESFire EV1 and key diversification.
      VORLEX_EXPORT(Desfire_DiversifyKey, F::kNone, "i in24 in@3 c31 o24 >-"),
      VORLEX_EXPORT(Desfire_AuthenticateISO, F::kDesfire, "a i i i in24 e! p >3"),
      VORLEX_EXPORT(Desfire_AuthenticateAES, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Desfire_ReadDataEx, F::kDesfire, "a i i i i i o@7 u300 o4 e! p >3"),
      VORLEX_EXPORT(Desfire_ReadRecordsEx, F::kDesfire, "a i i i i i o@7 u300 o4 e! p >3"),
      VORLEX_EXPORT(Desfire_WriteDataEx, F::kDesfire, "a i i i i u300 in@5 e! p >3"),
      VORLEX_EXPORT(Desfire_WriteRecordEx, F::kDesfire, "a i i i i u300 in@5 e! p >3"),
      VORLEX_EXPORT(Desfire_GetValueEx, F::kDesfire, "a i i i o4 e! p >3"),
      VORLEX_EXPORT(Desfire_CreditEx, F::kDesfire, "a i i i i e! p >3"),
      VORLEX_EXPORT(Desfire_DebitEx, F::kDesfire, "a i i i i e! p >3"),
      VORLEX_EXPORT(Desfire_LimitedCreditEx, F::kDesfire, "a i i i i e! p >3"),
      VORLEX_EXPORT(Desfire_ChangeKeyEx, F::kDesfire, "a i i i in24 i in24 e! p >3"),
      VORLEX_EXPORT(Desfire_GetCardUID, F::kDesfire, "a i o7 e! p >3"),
      VORLEX_EXPORT(Desfire_GetFreeMemory, F::kDesfire, "a i o4 e! p >3"),
      VORLEX_EXPORT(Desfire_SetConfiguration, F::kDesfire, "a i i in@4 c64 e! p >3"),
      VORLEX_EXPORT(Desfire_GetISOFileIDs, F::kDesfire, "a i o@3 u200 o4 e! p >3"),
      VORLEX_EXPORT(Desfire_GetDFNames, F::kDesfire, "a i o@3 u400 o4 e! p >3"),
      VORLEX_EXPORT(Desfire_CreateApplicationEx, F::kDesfire, "a i in3 i i i i in@8 c20 e! p >3"),
      // The NDEF codec, last so that the recorded sessions keep their indexes. An out-length is
      // written on RESULT_OK and, naming the room needed, on a buffer too small.
      VORLEX_EXPORT(Ndef_EncodeUri, F::kNdef, "in@1 u300 o@3 u400 o4! >-"),
      VORLEX_EXPORT(Ndef_DecodeUri, F::kNdef, "in@1 u300 o@3 u400 o4! e >-"),
      VORLEX_EXPORT(Ndef_EncodeText, F::kNdef, "in@1 u70 in@3 u300 i o@6 u700 o4! >-"),
      VORLEX_EXPORT(Ndef_DecodeText, F::kNdef, "in@1 u300 o63 o4 o@5 u600 o4! e >-"),
      VORLEX_EXPORT(Ndef_AppendRecord, F::kNdef, "io@1 u600 u600 i in@5 u300 in@7 u300 in@9 u300 o4! >-"),
      VORLEX_EXPORT(Ndef_NextRecord, F::kNdef, "in@1 u600 io4 o4 o4 o4 o4 o4 o4 o4 e >-"),
      VORLEX_EXPORT(Ndef_WrapTlv, F::kNdef, "in@1 u600 o@3 u700 o4! >-"),
      VORLEX_EXPORT(Ndef_FindTlv, F::kNdef, "in@1 u600 o4 o4 e >-"),
      VORLEX_EXPORT(Ndef_WrapType4File, F::kNdef, "in@1 u600 o@3 u700 o4! >-"),
      VORLEX_EXPORT(Ndef_ReadType4File, F::kNdef, "in@1 u600 o4 o4 e >-"),
      // Added after the rest, so that the corpus keeps its table indexes.
      VORLEX_EXPORT(Desfire_RatsEx, F::kBlocks, "a i i o251 e p >0"),
      // Secure dynamic messages checked offline: no reader behind them.
      VORLEX_EXPORT(Ntag424_DecryptPiccData, F::kNone, "in16 in@2 u20 o7 o4 o4 >-"),
      VORLEX_EXPORT(Ntag424_CheckSdmMac, F::kNone, "in16 in7 c8 i in@5 u300 in8 >-"),
      VORLEX_EXPORT(Ntag424_DecryptFileData, F::kNone, "in16 in7 c8 i in@5 u300 o@5 >-"),
      // EV2 sessions and the NTAG 424 DNA's commands.
      VORLEX_EXPORT(Desfire_AuthenticateEV2First, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Desfire_AuthenticateEV2NonFirst, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Ntag424_SelectApplication, F::kDesfire, "a i e! p >3"),
      VORLEX_EXPORT(Ntag424_AuthenticateEV2First, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Ntag424_AuthenticateEV2NonFirst, F::kDesfire, "a i i in16 e! p >3"),
      VORLEX_EXPORT(Ntag424_GetFileSettings, F::kDesfire, "a i i o@4 u64 o4 e! p >3"),
      VORLEX_EXPORT(Ntag424_ChangeFileSettings, F::kDesfire, "a i i in@4 c32 e! p >3"),
      VORLEX_EXPORT(Ntag424_ReadData, F::kDesfire, "a i i i i i o@7 u300 o4 e! p >3"),
      VORLEX_EXPORT(Ntag424_WriteData, F::kDesfire, "a i i i i in@6 u300 e! p >3"),
      VORLEX_EXPORT(Ntag424_ChangeKey, F::kDesfire, "a i i in16 i in16 e! p >3"),
      VORLEX_EXPORT(Ntag424_GetCardUID, F::kDesfire, "a i o7 e! p >3"),
      VORLEX_EXPORT(Ntag424_GetFileCounters, F::kDesfire, "a i i o4 e! p >3"),
      VORLEX_EXPORT(Ntag424_ReadSignature, F::kDesfire, "a i o56 e! p >3"),
  };
  return table;
}

}  // namespace vorlex::fuzz
