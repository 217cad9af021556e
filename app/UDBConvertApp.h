// The database convert application: knows the source and target engines, owns their database
// and convert factories, publishes the source side for the session models, and runs the
// command line.
#pragma once

#include "app/UConvertApp.h"

#include <memory>
#include <string>

namespace conversion {
class TDBConvertObjectFactory;
class TDBSourceDatabase;
}  // namespace conversion

namespace database {
class TDBObjectFactory;
}

namespace app {

class TDBConvertApp : public TConvertApp {
 public:
  TDBConvertApp(const std::string& programPath, std::vector<std::string> arguments);
  ~TDBConvertApp() override;

  // Throws "TDBConvertApp not create." when no database convert application exists.
  static TDBConvertApp& Instance();

  // Runs the command-line processor; returns its exit status.
  int RunCommandLine() override;
  // The inherited text plus the server versions of the connected databases.
  std::string GetSystemInfo() const override;
  // "DB Type: " + engine + CR LF + "Version: " + server version; empty when the factory is
  // missing or not connected.
  std::string GetSourceDBInfo() const;
  std::string GetTargetDBInfo() const;

  // The source (target) factory's logon option; null without that factory.
  database::TDBLogonOption* GetSourceLogonOption() const override;
  database::TDBLogonOption* GetTargetLogonOption() const override;

  const std::string& SourceDBType() const { return FSourceDBType; }
  const std::string& TargetDBType() const { return FTargetDBType; }
  database::TDBObjectFactory* SourceDBFactory() const { return FSourceDBFactory.get(); }
  // Null in this program: the target is a file.
  database::TDBObjectFactory* TargetDBFactory() const;
  conversion::TDBConvertObjectFactory* SourceConvertFactory() const {
    return FSourceConvertFactory.get();
  }
  conversion::TDBConvertObjectFactory* TargetConvertFactory() const {
    return FTargetConvertFactory.get();
  }

 protected:
  void CreateDBFactories() override;
  void FreeDBFactories() override;
  virtual void InitSourceDBType();
  virtual void InitTargetDBType();
  virtual bool SourceIsTarget() const { return false; }

  std::string FSourceDBType;
  std::string FTargetDBType;

 private:
  std::unique_ptr<database::TDBObjectFactory> FSourceDBFactory;
  std::unique_ptr<database::TDBObjectFactory> FTargetDBFactory;  // unused when SourceIsTarget
  std::unique_ptr<conversion::TDBConvertObjectFactory> FSourceConvertFactory;
  std::unique_ptr<conversion::TDBConvertObjectFactory> FTargetConvertFactory;
  std::unique_ptr<conversion::TDBSourceDatabase> FSourceDatabase;
};

}  // namespace app
