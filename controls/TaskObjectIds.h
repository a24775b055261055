#pragma once
// The two numbers many task controls keep beside their platform base: the object ID the factory gives
// them (their row's ID; never published, in the task text it is the row's ID) and the ID of the task's
// icon list they draw from (published as ImageListID, written only when a list is named).

// In the class declaration, where the property stands in the published order, and among its stored tests.
#define KV_P_ImageListID Q_PROPERTY(int ImageListID READ ImageListID WRITE SetImageListID)
#define KV_IMAGE_LIST_ID_STORED_TEST                                                                                   \
    Q_INVOKABLE bool IsImageListIDStored() const { return ImageListID() != 0; }

namespace kv {

class TTaskObjectID {
public:
    int OID() const { return m_oid; }
    // Objects whose parts carry the ID too declare their own SetOID, which calls this one first.
    void SetOID(int oid) { m_oid = oid; }

private:
    int m_oid = 0;
};

class TTaskImageListID {
public:
    int ImageListID() const { return m_imageListId; }
    void SetImageListID(int v) { m_imageListId = v; }

private:
    int m_imageListId = 0;
};

} // namespace kv
