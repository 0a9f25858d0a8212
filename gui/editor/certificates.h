#pragma once

#include <QString>

class GCMLWidget;
class TIGCMLCfg;

// The two certificate wizards, which come with the configuration wizards. The editor
// window's certificate slots run them through the installed instance; until one is
// installed the slots say that this build cannot generate certificates.
class CertificateWizards
{
public:
    virtual ~CertificateWizards() = default;
    // The certificate authority and certificates wizard, run modally on the window; its
    // exec() result.
    virtual int runAuthorityWizard(GCMLWidget *window) = 0;
    // The certificate and private key wizard on the "id" item, run modally. With
    // regenerate, first and second are the names of the item's current shared-file
    // sections; without it, first is the stem of new section names. When accepted, the
    // names of the sections the wizard used are put into the two out parameters.
    virtual bool runCertificateWizard(GCMLWidget *window, TIGCMLCfg *item, bool regenerate, const QString &first,
                                      const QString &second, QString &certificateSection, QString &keySection) = 0;

    static CertificateWizards *instance();
    static void install(CertificateWizards *wizards);
};

// The section whose sons the shared-file sections of item's configuration are: the
// system section that holds item, or the root item when there is none.
TIGCMLCfg *sharedFileHolder(TIGCMLCfg *item, TIGCMLCfg *root);
