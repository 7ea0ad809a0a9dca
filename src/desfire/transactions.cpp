// The transaction that makes the changes to backup data, value and record files last, or drops them.
#include "desfire/data_commands.h"
#include "desfire/native.h"
#include "vorlex.h"

using namespace vorlex::desfire;

int Desfire_CommitTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kCommitTransaction, Params());
}

int Desfire_AbortTransaction(unsigned char* ComAdr, int CID, unsigned char* ErrorCode, int port) {
  return Native(ComAdr, CID, ErrorCode, port).Run(kAbortTransaction, Params());
}
